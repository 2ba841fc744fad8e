#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The editor's command line: brumo-editor [--simulated-pedal] [--port PATH ...]
// [--update-server URL] [--help] [--version]. Qt's own options (-platform NAME, -style NAME,
// ...) are passed over, for the application object to take.
struct CommandLine {
    bool simulatedPedal = false;
    QStringList ports;
    std::optional<QString> updateServer; // given even when empty: no server
    bool showHelp = false;
    bool showVersion = false;
    QString error; // set when the arguments could not be understood

    static CommandLine parse(const QStringList &arguments);
    static QString helpText();
};
