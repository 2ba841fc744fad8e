/*
 * Entry point of the windowed editor. It parses the command line first: an error, help or version
 * request is printed and the program returns. Otherwise it creates the Qt application and a
 * serial-port bridge for the given ports, plus a simulated bridge only when asked. It hands these
 * and the chosen update server to EditorApp, shows the main window and runs the event loop. The
 * bridges are declared before the editor, so they are destroyed after it and outlast the pointers
 * it holds.
 */
#include "app/CommandLine.h"
#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "link/bridges/SerialPortBridge.h"
#include "link/bridges/SimulatedBridge.h"
#include "update/UpdateServer.h"

#include <QApplication>

#include <cstdio>

namespace {

// The variable's presence is tested, not its content, so a variable that is set but empty still
// counts as given. The optional stays empty only when the variable is absent. Both values go to
// UpdateServer::choose.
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
    // The command line is read before the application object exists: that needs a display, and
    // printing help or a mistake must not.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine line = CommandLine::parse(arguments);
    // A parse error prints the reason and then the help text on standard error, and exits with
    // status 2.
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

    // Takes Qt's own options, which the editor's line passed over.
    QApplication app(argc, argv);
    // Called only after the QApplication exists.
    EditorApp::nameApplication();

    SerialPortBridge serialPorts(line.ports);
    SimulatedBridge simulated;
    EditorApp::Options options;
    // The serial-port bridge is always listed first, and the simulated one follows it only when
    // requested.
    options.bridges.append(&serialPorts);
    if (line.simulatedPedal)
        options.bridges.append(&simulated);
    options.updates.server = chooseUpdateServer(line);

    EditorApp editor(options);
    editor.mainWindow().show();
    return QApplication::exec();
}
