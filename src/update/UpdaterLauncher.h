#pragma once

#include "platform/Dialogs.h"
#include "update/WebClient.h"

#include <QPointer>
#include <QString>

#include <memory>

class ConsoleLog;
class Shell;
class UpdateServer;

// Update Now: makes sure the separate updater program is current, downloading a newer one
// from the update server when there is one, starts it with administrator rights and the two
// paths it needs, and ends the editor so that the updater can replace its program file.
// The requests run while the event loop does; the update goes on as each one reports.
class UpdaterLauncher {
public:
    static const QString kUpdaterFile; // "Brumo_Win_Updater.exe"
    static const QString kDownloadFile; // "Brumo_Win_Updater_Update.exe"
    static const QString kEditorUpdateFile; // "Brumo_Editor_Update.exe"
    // The signature of a file on the server is beside it, its name with this added.
    static const QString kSignatureSuffix; // ".sig"

    // A downloaded updater is kept and started only when signed with one of releaseKeys.
    UpdaterLauncher(WebClient &web, const UpdateServer &server, QList<QByteArray> releaseKeys,
        Shell &shell, Dialogs &dialogs, ConsoleLog &log);
    ~UpdaterLauncher();

    // Asks first, then starts the update, which ends the editor once the updater has been
    // started (or failed to start), unless it stops on the way.
    void LaunchUpdater();
    bool running() const { return m_running; }
    // Ends an update under way without a word: nothing more is downloaded or started.
    void stop();

    // What the last run learnt.
    const QString &serverUpdaterVersion() const { return m_serverUpdaterVersion; }
    const QString &currentUpdaterVersion() const { return m_currentUpdaterVersion; }

private:
    // After the updater version request: downloads, runs or stops.
    void RefreshUpdater();
    void NetHTTPRequest1RequestCompleted(const WebClient::Reply &reply);
    // Fetches the updater's signature, then the updater, which is kept only when it matches.
    void DownloadUpdater();
    void SignatureCompleted(const WebClient::Reply &reply);
    void DownloadCompleted(const WebClient::Reply &reply);
    void cancelDownload();
    // The end of an update: with ready, the updater starts and the editor ends.
    void finish(bool ready);
    // False (after saying so) when the updater could not be started.
    bool RunUpdaterElevated(
        const QString &updaterPath, const QString &firstPath, const QString &secondPath);

    WebClient &m_web;
    const UpdateServer &m_server;
    QList<QByteArray> m_releaseKeys;
    QByteArray m_signature; // of the updater being downloaded
    Shell &m_shell;
    Dialogs &m_dialogs;
    ConsoleLog &m_log;
    QString m_serverUpdaterVersion;
    QString m_currentUpdaterVersion;
    bool m_running = false;
    QPointer<WebTransfer> m_transfer;
    std::unique_ptr<Dialogs::Progress> m_progress;
};
