#include "app/CommandLine.h"
#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "link/bridges/SerialPortBridge.h"
#include "link/bridges/SimulatedBridge.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brumo Editor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brumo Editor"));
    QApplication::setApplicationVersion(TformMain::appVersion());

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

    EditorApp editor(options);
    editor.mainWindow().show();
    return QApplication::exec();
}
