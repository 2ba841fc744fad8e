/*
 * Carries out an update as a chain of callbacks, each started by the one before it. start asks the
 * player and fetches the package's name. named checks that name and fetches the signature, and
 * signatureCame downloads the file with a hash check against that signature. downloaded then
 * checks the package's fields with dpkg-deb, install runs the install command, and installed
 * reports the result and offers a restart. m_running gates every callback, so a reply that arrives
 * after stop or finish is dropped. The package sits in a fresh folder of its own, which is removed
 * after a failed download or a successful installation.
 */
#include "update/PackageUpdate.h"

#include "log/ConsoleLog.h"
#include "platform/Shell.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateServer.h"
#include "update/UpdateTexts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>

namespace {

// pkexec's codes for a player who dismissed its prompt or is not allowed.
constexpr int kPkexecDismissed = 126;
// Compared only when the installation ran through the helper (m_elevated), so a direct run never
// reads these codes as refused rights.
constexpr int kPkexecNotAuthorized = 127;
// How long closing waits for an installation under way.
constexpr std::chrono::milliseconds kInstallWait { 120000 };
// The most of apt-get's output kept for the log.
constexpr qint64 kMaxInstallOutput = 64 * 1024;

// Joins a command for display, quoting only words that hold a space: {"apt-get", "install",
// "/tmp/a b.deb"} gives apt-get install '/tmp/a b.deb'.
QString commandText(const QStringList &command)
{
    QStringList words;
    for (const QString &word : command)
        words << (word.contains(QLatin1Char(' ')) ? QLatin1Char('\'') + word + QLatin1Char('\'')
                                                   : word);
    return words.join(QLatin1Char(' '));
}

} // namespace

// Every collaborator is held by reference, so each must outlive this object while any callback can
// still run.
PackageUpdate::PackageUpdate(WebClient &web, const UpdateServer &server,
    QList<QByteArray> releaseKeys, Shell &shell, Dialogs &dialogs, ConsoleLog &log)
    : m_web(web),
      m_server(server),
      m_releaseKeys(std::move(releaseKeys)),
      m_shell(shell),
      m_dialogs(dialogs),
      m_log(log)
{
}

PackageUpdate::~PackageUpdate()
{
    // Ends what is pending first, so that no callback bound to this object is left waiting on it.
    stop();
}

void PackageUpdate::start(const QString &version)
{
    // A second start while one is under way is ignored rather than restarted.
    if (m_running)
        return;
    if (m_dialogs.confirm(UpdateTexts::kUpdateQuestion) == Dialogs::Answer::No)
        return;
    // The server's setup is checked only after the player agreed, so the problem is shown only to
    // someone who asked for the update.
    if (!m_server.configured()) {
        m_dialogs.message(m_server.problem());
        return;
    }
    m_running = true;
    m_version = version;
    // Cleared so that packageFile names nothing until this run has made its own folder.
    m_file.clear();
    // The reply is capped at kMaxTextBytes, since only one short name is expected; named() carries
    // the chain on.
    m_transfer = m_web.get(m_server.url(UpdateServer::kPackageNamePath),
        WebClient::kMaxTextBytes, [this](const WebClient::Reply &reply) { named(reply); });
}

void PackageUpdate::stop()
{
    if (m_transfer)
        m_transfer->end();
    m_progress.reset();
    // A process that finished or never started needs no wait.
    if (m_install && m_install->state() != QProcess::NotRunning) {
        // Detached first so that installed() and the error handler stay silent during the wait, as
        // stop ends the update without a word.
        m_install->disconnect();
        // An installation takes seconds; one that hangs (apt-get waiting for a lock held
        // elsewhere) is left to finish on its own rather than holding the editor open.
        if (!m_install->waitForFinished(int(kInstallWait.count())))
            m_install.release()->setParent(nullptr); // not killed: a package half installed
                                                     // is worse than a stray process
    }
    // From here on, any reply still in flight returns at once in its callback.
    m_running = false;
}

void PackageUpdate::named(const WebClient::Reply &reply)
{
    // stop or finish came first; this reply belongs to an ended update.
    if (!m_running)
        return;
    // One file name below the package folder, nothing that could lead elsewhere.
    static const QRegularExpression form(
        QStringLiteral("^linux/(brumo-editor_[0-9][A-Za-z0-9.+~-]*_[a-z0-9]+\\.deb)$"));
    const QString text = QString::fromUtf8(reply.body).trimmed();
    // "linux/brumo-editor_1.17-1_amd64.deb" matches and captures "brumo-editor_1.17-1_amd64.deb",
    // while "linux/sub/x.deb" or "linux/../a.deb" fail.
    const QRegularExpressionMatch match = form.match(text);
    QString failure;
    // Checked in order: no answer, then a status other than 200, and only then the name's form.
    if (!reply.answered)
        failure = QStringLiteral("no answer came from the update server (%1)").arg(reply.failure);
    else if (reply.status != 200)
        failure = QStringLiteral("the update server answered %1 %2 for the package's name")
                      .arg(reply.status)
                      .arg(reply.statusText);
    else if (!match.hasMatch())
        failure = QStringLiteral("the update server named no package");
    if (!failure.isEmpty()) {
        m_dialogs.message(UpdateTexts::kUpdateStopped.arg(failure));
        finish();
        return;
    }
    // m_path keeps the "linux/" prefix, as it is appended to the package folder for both the
    // signature and the package.
    m_path = text;
    m_name = match.captured(1);
    const QUrl address = m_server.url(UpdateServer::kPackageFolder + m_path);
    // Any install that is not from the package only learns the address; nothing is downloaded.
    if (m_shell.updateKind() != Shell::UpdateKind::Package) {
        m_dialogs.message(UpdateTexts::kNewVersionIsAt.arg(m_version, address.toString()));
        finish();
        return;
    }
    // A folder of the player's own, so that nobody can swap the file between its check and
    // its installation.
    QTemporaryDir folder(QDir(m_shell.tempFolder()).filePath(QStringLiteral("brumo-editor-XXXXXX")));
    if (!folder.isValid()) {
        m_dialogs.message(UpdateTexts::kDownloadFailed
            + QStringLiteral("no folder for the download (%1)").arg(folder.errorString()));
        finish();
        return;
    }
    // The QTemporaryDir object dies at the end of this function while the download and
    // installation still need the folder, so removal is done by hand in downloaded() and
    // installed().
    folder.setAutoRemove(false);
    m_file = QDir(folder.path()).filePath(m_name);
    m_progress = m_dialogs.progress(UpdateTexts::kDownloadingPackage.arg(m_version));
    // finish clears m_running, so the download's own reply, if it still comes, is dropped in
    // downloaded().
    m_progress->cancelled = [this] {
        m_progress.reset();
        m_dialogs.message(UpdateTexts::kUpdateStopped.arg(UpdateTexts::kDownloadCancelled));
        finish();
    };
    // The signature is fetched before the package, from the same path plus ".sig", so a missing
    // signature stops the update before any large download.
    m_transfer = m_web.get(m_server.url(UpdateServer::kPackageFolder + m_path + QStringLiteral(".sig")),
        ReleaseSignature::kMaxSignatureBytes,
        [this](const WebClient::Reply &reply) { signatureCame(reply); });
}

void PackageUpdate::signatureCame(const WebClient::Reply &reply)
{
    if (!m_running)
        return;
    if (!reply.answered || reply.status != 200) {
        m_progress.reset();
        m_dialogs.message(UpdateTexts::kDownloadFailed
            + (reply.answered ? QStringLiteral("no signature came with %1 (the server answered %2 %3)")
                                    .arg(m_name)
                                    .arg(reply.status)
                                    .arg(reply.statusText)
                              : reply.failure));
        finish();
        return;
    }
    // Kept because the hash check below runs later, when the download has hashed the file.
    m_signature = reply.body;
    // The download is handed a check that receives the file's SHA-512. ReleaseSignature::check
    // binds the signature to m_name as well as to the hash, so a signed file offered under another
    // name is refused.
    m_transfer = m_web.download(m_server.url(UpdateServer::kPackageFolder + m_path), m_file,
        m_web.maxDownloadBytes(),
        [this](const QByteArray &sha512) {
            return ReleaseSignature::check(m_signature, m_name, sha512, m_releaseKeys);
        },
        [this](const WebClient::Reply &reply) { downloaded(reply); });
    // m_transfer is the context, so the connection ends with the transfer. m_progress is tested
    // because a cancel or failure may already have reset it.
    QObject::connect(
        m_transfer, &WebTransfer::progress, m_transfer, [this](qint64 received, qint64 total) {
            if (m_progress)
                m_progress->setProgress(received, total);
        });
}

void PackageUpdate::downloaded(const WebClient::Reply &reply)
{
    // Closed before the running test, so the dialog goes on every path.
    m_progress.reset();
    if (!m_running)
        return;
    // A refusal from the download's check wins. Each later branch tests failure.isEmpty(), so only
    // the first cause found is reported.
    QString failure = reply.refused;
    if (failure.isEmpty() && !reply.answered)
        failure = reply.failure;
    else if (failure.isEmpty() && reply.status != 200)
        failure = QStringLiteral("the server answered %1 %2").arg(reply.status).arg(reply.statusText);
    else if (failure.isEmpty() && !reply.saved)
        failure = QStringLiteral("the server sent an empty file");
    // The dpkg-deb check runs only on a file that arrived whole and passed its signature.
    if (failure.isEmpty())
        failure = checkPackage();
    if (!failure.isEmpty()) {
        m_dialogs.message(UpdateTexts::kDownloadFailed + failure);
        QFile::remove(m_file);
        // rmdir removes the folder only once it is empty, so it comes after the file's removal.
        QDir().rmdir(QFileInfo(m_file).path());
        finish();
        return;
    }
    install();
}

QString PackageUpdate::checkPackage() const
{
    // Runs synchronously, blocking the event loop for up to ten seconds.
    QProcess fields;
    fields.start(QStringLiteral("dpkg-deb"),
        { QStringLiteral("--field"), m_file, QStringLiteral("Package"), QStringLiteral("Version"),
            QStringLiteral("Architecture") });
    // A timeout, crash or non-zero exit all count as unreadable; kill stops a process still
    // running after the timeout.
    if (!fields.waitForFinished(10000) || fields.exitStatus() != QProcess::NormalExit
        || fields.exitCode() != 0) {
        fields.kill();
        return QStringLiteral("%1 is no package dpkg-deb can read").arg(m_name);
    }
    QString package, version, architecture;
    for (const QString &line : QString::fromUtf8(fields.readAllStandardOutput()).split('\n')) {
        // Takes everything after the first colon, so "Architecture: amd64" gives "amd64".
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.startsWith(QLatin1String("Package:")))
            package = value;
        else if (line.startsWith(QLatin1String("Version:")))
            version = value;
        else if (line.startsWith(QLatin1String("Architecture:")))
            architecture = value;
    }
    // The upstream version is the Debian version without its revision ("1.17" of "1.17-1").
    const QString upstream = version.section(QLatin1Char('-'), 0, 0);
    const QString mine = m_shell.packageArchitecture();
    // Package brumo-editor, Version 1.17-1, Architecture amd64 passes for m_version "1.17" on an
    // amd64 computer; a package built for "all" passes on any architecture.
    if (package == QLatin1String("brumo-editor") && upstream == m_version
        && (architecture == mine || architecture == QLatin1String("all")))
        return {};
    return UpdateTexts::kNotThePackage.arg(
        m_version, QStringLiteral("%1 %2 for %3").arg(package, version, architecture));
}

void PackageUpdate::install()
{
    const QStringList command = m_shell.packageInstallCommand(m_file);
    // The command the player is told to run by hand if the installation cannot be done here.
    const QString byHand = QStringLiteral("sudo ") + commandText(command);
    QString program = command.first();
    QStringList arguments = command.mid(1);
    // Without administrator rights, the helper becomes the program and receives the install
    // command as its arguments: helper apt-get …
    m_elevated = !m_shell.isAdministrator();
    if (m_elevated) {
        const QString helper = m_shell.elevationHelper();
        // An empty helper means none was found, so the player gets the command instead of an
        // attempt.
        if (helper.isEmpty()) {
            m_dialogs.message(UpdateTexts::kInstallByHand.arg(
                m_version, QStringLiteral("pkexec is not installed"), byHand));
            finish();
            return;
        }
        arguments.prepend(program);
        program = helper;
    }
    m_log.ConsolePrint(
        UpdateTexts::kInstalling.arg(m_version, commandText(QStringList { program } + arguments)));
    m_install = std::make_unique<QProcess>();
    // Merged so that output and errors come back as one stream, read in installed().
    m_install->setProcessChannelMode(QProcess::MergedChannels);
    // The process object is the context of both connections, so they end with it; stop disconnects
    // them earlier.
    QObject::connect(m_install.get(), &QProcess::finished, m_install.get(),
        [this](int exitCode, QProcess::ExitStatus status) { installed(exitCode, status); });
    QObject::connect(m_install.get(), &QProcess::errorOccurred, m_install.get(),
        [this, byHand](QProcess::ProcessError error) {
            // Only a failed start is handled here, since that emits no finished signal; crashes
            // reach installed() through finished.
            if (error != QProcess::FailedToStart)
                return;
            m_dialogs.message(UpdateTexts::kInstallByHand.arg(m_version,
                QStringLiteral("%1 could not be started").arg(m_install->program()), byHand));
            finish();
        });
    m_install->start(program, arguments);
}

void PackageUpdate::installed(int exitCode, QProcess::ExitStatus status)
{
    // At most kMaxInstallOutput bytes (64 KiB) reach the log; anything beyond that is left unread.
    const QByteArray output = m_install->read(kMaxInstallOutput);
    for (const QString &line : QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts))
        m_log.ConsolePrint(line);
    // Rebuilt because install()'s copy is gone; after a failure the package is kept so that this
    // command still works.
    const QString byHand
        = QStringLiteral("sudo ") + commandText(m_shell.packageInstallCommand(m_file));
    // Success removes the package and its folder. The restart question comes before finish, and
    // the restart comes after it, so the state is cleared before the editor goes.
    if (status == QProcess::NormalExit && exitCode == 0) {
        QFile::remove(m_file);
        QDir().rmdir(QFileInfo(m_file).path());
        const bool restart = m_dialogs.confirm(UpdateTexts::kInstalledRestart.arg(m_version))
            == Dialogs::Answer::Yes;
        finish();
        if (restart)
            m_shell.restartEditor();
        return;
    }
    QString why;
    // A crash is named first, then refused rights (only through the helper), and any other code
    // last.
    if (status != QProcess::NormalExit)
        why = QStringLiteral("the installation ended abnormally");
    else if (m_elevated && (exitCode == kPkexecDismissed || exitCode == kPkexecNotAuthorized))
        why = QStringLiteral("administrator rights were not given");
    else
        why = QStringLiteral("apt-get ended with code %1").arg(exitCode);
    m_dialogs.message(UpdateTexts::kInstallByHand.arg(m_version, why, byHand));
    finish();
}

void PackageUpdate::finish()
{
    // Marks the update ended without ending a transfer or process; dropping the QPointer leaves
    // the transfer object as it is.
    m_running = false;
    m_transfer = nullptr;
    m_progress.reset();
}
