#pragma once

#include "update/WebClient.h"

#include <QObject>
#include <QPointer>
#include <QString>

class ConsoleLog;
class Dialogs;
class UpdateServer;

// Asks the update server for the newest editor version and compares it with the editor's own.
// The request runs while the windows go on; finished() reports the outcome.
class VersionCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Newer, // the server has a newer version: newAppVersion()
        NotNewer, // the same or an older one
        Failed, // no version could be learnt; the player was told why
    };
    Q_ENUM(Outcome)

    VersionCheck(WebClient &web, const UpdateServer &server, ConsoleLog &log, Dialogs &dialogs);

    // Starts the check; false (and a log line saying so) when no server is configured, and
    // then nothing else happens. Otherwise finished() follows, after start() has returned.
    bool start(const QString &currentAppVersion);
    bool running() const { return m_running; }
    // Ends a check under way without a word: finished() does not follow.
    void stop();
    // The newest version as the server said it; empty until a valid answer has come.
    const QString &newAppVersion() const { return m_newAppVersion; }

signals:
    void finished(VersionCheck::Outcome outcome);

private:
    Outcome WebRequestCompleted(const WebClient::Reply &reply);

    WebClient &m_web;
    const UpdateServer &m_server;
    ConsoleLog &m_log;
    Dialogs &m_dialogs;
    QString m_currentAppVersion;
    QString m_newAppVersion;
    bool m_running = false;
    QPointer<WebTransfer> m_transfer;
};
