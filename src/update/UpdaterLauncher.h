#pragma once

#include "update/WebClient.h"

#include <QString>

class ConsoleLog;
class Dialogs;
class Shell;
class UpdateServer;

// Update Now: makes sure the separate updater program is current, downloading a newer one
// from the update server when there is one, starts it with administrator rights and the two
// paths it needs, and ends the editor so that the updater can replace its program file.
class UpdaterLauncher {
public:
    static const QString kUpdaterFile; // "Brumo_Win_Updater.exe"
    static const QString kDownloadFile; // "Brumo_Win_Updater_Update.exe"
    static const QString kEditorUpdateFile; // "Brumo_Editor_Update.exe"

    UpdaterLauncher(WebClient &web, const UpdateServer &server, Shell &shell, Dialogs &dialogs,
        ConsoleLog &log);

    // Asks first; ends the editor once the updater has been started (or failed to start).
    void LaunchUpdater();
    bool running() const { return m_running; }

    // What the last run learnt.
    const QString &serverUpdaterVersion() const { return m_serverUpdaterVersion; }
    const QString &currentUpdaterVersion() const { return m_currentUpdaterVersion; }

private:
    // False when the update must stop here, the editor running on.
    bool RefreshUpdater();
    void NetHTTPRequest1RequestCompleted(const WebClient::Reply &reply);
    void DownloadUpdater();
    // False (after saying so) when the updater could not be started.
    bool RunUpdaterElevated(
        const QString &updaterPath, const QString &firstPath, const QString &secondPath);

    WebClient &m_web;
    const UpdateServer &m_server;
    Shell &m_shell;
    Dialogs &m_dialogs;
    ConsoleLog &m_log;
    QString m_serverUpdaterVersion;
    QString m_currentUpdaterVersion;
    bool m_running = false;
};
