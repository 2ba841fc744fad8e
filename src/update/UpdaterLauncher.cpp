#include "update/UpdaterLauncher.h"

#include "log/ConsoleLog.h"
#include "platform/Shell.h"
#include "update/UpdateServer.h"
#include "update/UpdateTexts.h"
#include "update/VersionNumber.h"

#include <QDir>
#include <QFileInfo>

const QString UpdaterLauncher::kUpdaterFile = QStringLiteral("Brumo_Win_Updater.exe");
const QString UpdaterLauncher::kDownloadFile = QStringLiteral("Brumo_Win_Updater_Update.exe");
const QString UpdaterLauncher::kEditorUpdateFile = QStringLiteral("Brumo_Editor_Update.exe");

UpdaterLauncher::UpdaterLauncher(
    WebClient &web, const UpdateServer &server, Shell &shell, Dialogs &dialogs, ConsoleLog &log)
    : m_web(web), m_server(server), m_shell(shell), m_dialogs(dialogs), m_log(log)
{
}

UpdaterLauncher::~UpdaterLauncher()
{
    stop();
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
    m_serverUpdaterVersion.clear();
    m_transfer = m_web.get(m_server.url(UpdateServer::kUpdaterVersionPath),
        WebClient::kMaxTextBytes, [this](const WebClient::Reply &reply) {
            NetHTTPRequest1RequestCompleted(reply);
            RefreshUpdater();
        });
}

void UpdaterLauncher::stop()
{
    if (m_transfer)
        m_transfer->end();
    m_progress.reset();
    m_running = false;
}

void UpdaterLauncher::RefreshUpdater()
{
    // A message box shown meanwhile runs the event loop, and a close of the editor may have
    // ended the update.
    if (!m_running)
        return;
    if (!QFileInfo::exists(QDir(m_shell.currentFolder()).filePath(kUpdaterFile))) {
        m_log.ConsolePrint(UpdateTexts::kLocalUpdaterNotFound);
        DownloadUpdater();
        return;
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
        finish(false);
        return;
    }
    const auto local = VersionNumber::of(m_currentUpdaterVersion);
    if (!local) {
        m_dialogs.message(UpdateTexts::kUpdateStopped.arg(
            QStringLiteral("the version of %1 could not be read")
                .arg(QDir::toNativeSeparators(
                    QDir(m_shell.programFolder()).filePath(kUpdaterFile)))));
        finish(false);
        return;
    }
    if (*server > *local) {
        m_log.ConsolePrint(UpdateTexts::kNewUpdaterFound);
        DownloadUpdater();
        return;
    }
    finish(true);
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
    // Runs with administrator rights once started: only a whole 200 answer is ever kept, and
    // it replaces the old file only once it is completely on the disk.
    m_progress = m_dialogs.progress(UpdateTexts::kDownloadingUpdater);
    m_progress->cancelled = [this] { cancelDownload(); };
    m_transfer = m_web.download(m_server.url(UpdateServer::kUpdaterPath),
        QDir(m_shell.currentFolder()).filePath(kDownloadFile), m_web.maxDownloadBytes(),
        [this](const WebClient::Reply &reply) { DownloadCompleted(reply); });
    QObject::connect(
        m_transfer, &WebTransfer::progress, m_transfer, [this](qint64 received, qint64 total) {
            if (m_progress)
                m_progress->setProgress(received, total);
        });
}

void UpdaterLauncher::cancelDownload()
{
    // Nothing downloaded is kept or started, and the update goes no further.
    if (m_transfer)
        m_transfer->end();
    m_progress.reset();
    m_dialogs.message(UpdateTexts::kUpdateStopped.arg(UpdateTexts::kDownloadCancelled));
    finish(false);
}

void UpdaterLauncher::DownloadCompleted(const WebClient::Reply &reply)
{
    m_progress.reset();
    QString failure;
    if (!reply.answered)
        failure = reply.failure;
    else if (reply.status != 200)
        failure
            = QStringLiteral("the server answered %1 %2").arg(reply.status).arg(reply.statusText);
    else if (reply.size == 0 || !reply.saved)
        failure = QStringLiteral("the server sent an empty file");
    if (!failure.isEmpty()) {
        m_dialogs.message(UpdateTexts::kDownloadFailed + failure);
        finish(true);
        return;
    }
    m_dialogs.message(UpdateTexts::kUpdaterDownloaded);
    if (!m_running)
        return;
    // The updater takes up the downloaded file when started without arguments.
    m_shell.startElevated(QDir(m_shell.currentFolder()).filePath(kUpdaterFile), {});
    finish(true);
}

void UpdaterLauncher::finish(bool ready)
{
    // A message box shown on the way runs the event loop, and a close of the editor may have
    // ended the update meanwhile: then nothing is started.
    if (!m_running)
        return;
    m_running = false;
    m_transfer = nullptr;
    if (!ready)
        return;
    RunUpdaterElevated(QDir(m_shell.programFolder()).filePath(kUpdaterFile),
        QDir::toNativeSeparators(QDir(m_shell.tempFolder()).filePath(kEditorUpdateFile)),
        QDir::toNativeSeparators(m_shell.programFilePath()));
    // The updater replaces this program's file, which it cannot while the editor runs.
    m_shell.endEditor();
}

bool UpdaterLauncher::RunUpdaterElevated(
    const QString &updaterPath, const QString &firstPath, const QString &secondPath)
{
    if (m_shell.startElevated(updaterPath, { firstPath, secondPath }))
        return true;
    m_dialogs.message(UpdateTexts::kLaunchFailed);
    return false;
}
