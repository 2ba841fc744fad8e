#include "update/UpdaterLauncher.h"

#include "console/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "update/UpdateServer.h"
#include "update/UpdateTexts.h"
#include "update/VersionNumber.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

const QString UpdaterLauncher::kUpdaterFile = QStringLiteral("Brumo_Win_Updater.exe");
const QString UpdaterLauncher::kDownloadFile = QStringLiteral("Brumo_Win_Updater_Update.exe");
const QString UpdaterLauncher::kEditorUpdateFile = QStringLiteral("Brumo_Editor_Update.exe");

UpdaterLauncher::UpdaterLauncher(
    WebClient &web, const UpdateServer &server, Shell &shell, Dialogs &dialogs, ConsoleLog &log)
    : m_web(web), m_server(server), m_shell(shell), m_dialogs(dialogs), m_log(log)
{
}

void UpdaterLauncher::LaunchUpdater()
{
    // The requests let events run: a second Update Now meanwhile is the same one.
    if (m_running)
        return;
    if (m_dialogs.confirm(UpdateTexts::kUpdateQuestion) == Dialogs::Answer::No)
        return;
    if (!m_server.configured()) {
        m_dialogs.message(m_server.problem());
        return;
    }
    m_running = true;
    const bool ready = RefreshUpdater();
    m_running = false;
    if (!ready)
        return;
    RunUpdaterElevated(QDir(m_shell.programFolder()).filePath(kUpdaterFile),
        QDir::toNativeSeparators(QDir(m_shell.tempFolder()).filePath(kEditorUpdateFile)),
        QDir::toNativeSeparators(m_shell.programFilePath()));
    // The updater replaces this program's file, which it cannot while the editor runs.
    m_shell.endEditor();
}

bool UpdaterLauncher::RefreshUpdater()
{
    m_serverUpdaterVersion.clear();
    NetHTTPRequest1RequestCompleted(
        m_web.fetch(m_server.url(UpdateServer::kUpdaterVersionPath), WebClient::kMaxTextBytes));

    if (!QFileInfo::exists(QDir(m_shell.currentFolder()).filePath(kUpdaterFile))) {
        m_log.ConsolePrint(UpdateTexts::kLocalUpdaterNotFound);
        DownloadUpdater();
        return true;
    }
    m_log.ConsolePrint(UpdateTexts::kLocalUpdaterExists);
    m_currentUpdaterVersion
        = m_shell.programVersion(QDir(m_shell.programFolder()).filePath(kUpdaterFile));
    m_log.ConsolePrint(UpdateTexts::kCurrentUpdaterVersion + m_currentUpdaterVersion);
    m_log.ConsolePrint(VersionNumber::withoutPoints(m_serverUpdaterVersion));
    m_log.ConsolePrint(VersionNumber::withoutPoints(m_currentUpdaterVersion));

    const auto server = VersionNumber::of(m_serverUpdaterVersion);
    if (!server) {
        m_dialogs.message(UpdateTexts::kUpdateStopped.arg(
            QStringLiteral("the update server gave no updater version")));
        return false;
    }
    const auto local = VersionNumber::of(m_currentUpdaterVersion);
    if (!local) {
        m_dialogs.message(UpdateTexts::kUpdateStopped.arg(
            QStringLiteral("the version of %1 could not be read")
                .arg(QDir::toNativeSeparators(
                    QDir(m_shell.programFolder()).filePath(kUpdaterFile)))));
        return false;
    }
    if (*server > *local) {
        m_log.ConsolePrint(UpdateTexts::kNewUpdaterFound);
        DownloadUpdater();
    }
    return true;
}

void UpdaterLauncher::NetHTTPRequest1RequestCompleted(const WebClient::Reply &reply)
{
    if (!reply.answered) {
        m_dialogs.message(UpdateTexts::kError
            + QStringLiteral("no answer came from the update server (%1)").arg(reply.failure));
        return;
    }
    if (reply.status != 200) {
        m_dialogs.message(UpdateTexts::kError + reply.statusText);
        return;
    }
    // The version page may end its answer with a line break; anything else that is no version
    // stays as it came, and is refused below.
    m_serverUpdaterVersion = QString::fromUtf8(reply.body).trimmed();
    m_log.ConsolePrint(UpdateTexts::kUpdaterVersionOnServer + m_serverUpdaterVersion);
}

void UpdaterLauncher::DownloadUpdater()
{
    // Runs with administrator rights once started: only a whole 200 answer is ever written,
    // and it replaces the old file only once it is complete.
    const WebClient::Reply reply
        = m_web.fetch(m_server.url(UpdateServer::kUpdaterPath), WebClient::kMaxDownloadBytes);
    QString failure;
    if (!reply.answered)
        failure = reply.failure;
    else if (reply.status != 200)
        failure
            = QStringLiteral("the server answered %1 %2").arg(reply.status).arg(reply.statusText);
    else if (reply.body.isEmpty())
        failure = QStringLiteral("the server sent an empty file");
    if (failure.isEmpty()) {
        const QString target = QDir(m_shell.currentFolder()).filePath(kDownloadFile);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(reply.body) != reply.body.size()
            || !file.commit())
            failure = QStringLiteral("%1 could not be written (%2)")
                          .arg(QDir::toNativeSeparators(target), file.errorString());
    }
    if (!failure.isEmpty()) {
        m_dialogs.message(UpdateTexts::kDownloadFailed + failure);
        return;
    }
    m_dialogs.message(UpdateTexts::kUpdaterDownloaded);
    // The updater takes up the downloaded file when started without arguments.
    m_shell.startElevated(QDir(m_shell.currentFolder()).filePath(kUpdaterFile), {});
}

bool UpdaterLauncher::RunUpdaterElevated(
    const QString &updaterPath, const QString &firstPath, const QString &secondPath)
{
    if (m_shell.startElevated(updaterPath, { firstPath, secondPath }))
        return true;
    m_dialogs.message(UpdateTexts::kLaunchFailed);
    return false;
}
