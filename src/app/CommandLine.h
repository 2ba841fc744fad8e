#pragma once

#include <QString>
#include <QStringList>

// The editor's command line: brumo-editor [--simulated-pedal] [--port PATH ...] [--help]
// [--version].
struct CommandLine
{
    bool simulatedPedal = false;
    QStringList ports;
    bool showHelp = false;
    bool showVersion = false;
    QString error; // set when the arguments could not be understood

    static CommandLine parse(const QStringList &arguments);
    static QString helpText();
};
