#include "app/CommandLine.h"
#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "link/bridges/SerialPortBridge.h"
#include "link/bridges/SimulatedBridge.h"
#include "update/UpdateServer.h"

#include <QApplication>

#include <cstdio>

namespace {

// --help and --version answer before the application object exists: that needs a display,
// and printing a text must not.
bool answeredWithoutDisplay(int argc, char *argv[], int &exitCode)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Anything not understood here may be one of Qt's own options (-platform ...), which the
    // application object takes out before the editor reads the rest.
    const CommandLine line = CommandLine::parse(arguments);
    if (!line.error.isEmpty())
        return false;
    if (line.showHelp) {
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        exitCode = 0;
        return true;
    }
    if (line.showVersion) {
        std::printf("brumo-editor %s\n", qPrintable(TformMain::appVersion()));
        exitCode = 0;
        return true;
    }
    return false;
}

QString chooseUpdateServer(const CommandLine &line)
{
    std::optional<QString> environment;
    if (qEnvironmentVariableIsSet(qPrintable(UpdateServer::kEnvironmentVariable)))
        environment = qEnvironmentVariable(qPrintable(UpdateServer::kEnvironmentVariable));
    return UpdateServer::choose(line.updateServer, environment);
}

} // namespace

int main(int argc, char *argv[])
{
    if (int exitCode = 0; answeredWithoutDisplay(argc, argv, exitCode))
        return exitCode;

    QApplication app(argc, argv);
    EditorApp::nameApplication();

    const CommandLine line = CommandLine::parse(QApplication::arguments());
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "brumo-editor: %s\n\n%s", qPrintable(line.error),
                     qPrintable(CommandLine::helpText()));
        return 2;
    }
    if (line.showHelp) {
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    }
    if (line.showVersion) {
        std::printf("brumo-editor %s\n", qPrintable(TformMain::appVersion()));
        return 0;
    }

    SerialPortBridge serialPorts(line.ports);
    SimulatedBridge simulated;
    EditorApp::Options options;
    options.bridges.append(&serialPorts);
    if (line.simulatedPedal)
        options.bridges.append(&simulated);
    options.updates.server = chooseUpdateServer(line);

    EditorApp editor(options);
    editor.mainWindow().show();
    return QApplication::exec();
}
