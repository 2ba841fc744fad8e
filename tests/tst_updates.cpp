// Software updates against a real HTTPS server on 127.0.0.1 (Python's http.server with a
// certificate made by openssl for the test): the version check one second after start-up, the
// Info menu and the new-version notice, and Update Now with a stand-in updater program that
// records how it was started.
#include "app/CommandLine.h"
#include "app/EditorApp.h"
#include "editor/SettingsFiles.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "platform/Wait.h"
#include "support/EditorHarness.h"
#include "support/FullDisk.h"
#include "update/SoftwareUpdates.h"
#include "updatewindow/TformNewVersionMsg.h"
#include "update/UpdateServer.h"
#include "update/UpdateTexts.h"
#include "update/UpdaterLauncher.h"
#include "update/VersionNumber.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Serves files from a folder: the body of PATH is the file PATH with "/" made "_"; beside it
// PATH.status holds another status than 200, PATH.cut announces more bytes than are sent and
// closes the connection, PATH.delay holds milliseconds to wait first, PATH.silent never answers,
// PATH.redirect holds an address to send the client to.
// PATH.nolength sends no Content-Length and ends the body by closing the connection without
// TLS's close_notify, after as many bytes as it holds (empty: the whole body). PATH.chunked
// sends the body in chunks, the last one after the whole body, or, when it holds a number,
// closes the connection after that many bytes without it.
// PATH.drip holds "FIRST INTERVAL": the whole length is announced and the first FIRST bytes
// sent at once, the rest one byte every INTERVAL milliseconds; when the client goes meanwhile,
// "PATH ended by the client" is added to requests.log.
// Every request's path is added to requests.log.
const char kServerScript[] = R"PY(
import http.server, os, socket, ssl, sys, time
root, cert, key = sys.argv[1:4]

def close_without_notify(connection):
    # The TCP connection ends with the TLS session still open, as a cut line would end it.
    socket.socket(fileno=connection.detach()).close()

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(root, 'requests.log'), 'a') as log:
            log.write(self.path + '\n')
        name = os.path.join(root, self.path.strip('/').replace('/', '_'))
        def part(ext):
            try:
                with open(name + ext, 'rb') as f:
                    return f.read()
            except OSError:
                return None
        if part('.silent') is not None:
            time.sleep(3600)
            return
        redirect = part('.redirect')
        if redirect:
            self.send_response(302)
            self.send_header('Location', redirect.decode())
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        delay = part('.delay')
        if delay:
            time.sleep(int(delay) / 1000)
        body = part('')
        status = int(part('.status') or (200 if body is not None else 404))
        body = body or b''
        nolength, chunked = part('.nolength'), part('.chunked')
        if nolength is not None or chunked is not None:
            end = int(nolength or chunked or len(body))
            self.send_response(status)
            if chunked is not None:
                self.send_header('Transfer-Encoding', 'chunked')
            self.send_header('Connection', 'close')
            self.end_headers()
            if chunked is not None:
                for i in range(0, end, 65536):
                    piece = body[i:min(end, i + 65536)]
                    self.wfile.write(b'%x\r\n' % len(piece) + piece + b'\r\n')
                if not chunked:
                    self.wfile.write(b'0\r\n\r\n')
            else:
                self.wfile.write(body[:end])
            self.wfile.flush()
            self.close_connection = True
            close_without_notify(self.connection)
            return
        drip = part('.drip')
        if drip:
            first, interval = (int(word) for word in drip.split())
            self.send_response(status)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body[:first])
                self.wfile.flush()
                for i in range(first, len(body)):
                    time.sleep(interval / 1000)
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
            except OSError:
                with open(os.path.join(root, 'requests.log'), 'a') as log:
                    log.write(self.path + ' ended by the client\n')
                self.close_connection = True
            return
        cut = part('.cut') is not None
        self.send_response(status)
        self.send_header('Content-Length', str(len(body) + (1000 if cut else 0)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if cut:
            self.close_connection = True

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass  # the connection is gone already

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Gives an empty array both for a missing file and for an empty one, so callers cannot tell the
// two apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails when the file cannot be opened or not every byte is written. Permissions are set only when
// given, so a default call keeps the mode the file got when it was created.
bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// A stand-in updater: asked with --version it prints its version; started otherwise it adds a
// line "updater <arg> <arg>..." to the record.
QByteArray updaterScript(const QString &version, const QString &record)
{
    // %1 becomes the version with ".0.0" added, so "1.3" prints as 1.3.0.0. Each argument is
    // wrapped in angle brackets, so spaces inside one stay visible in the record.
    return QStringLiteral(
        "#!/bin/sh\n"
        "if [ \"$1\" = --version ]; then echo \"Brumo Win Updater %1.0.0\"; exit 0; fi\n"
        "{ printf updater; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; echo; } >> '%2'\n")
        .arg(version, record)
        .toUtf8();
}

// The whole lines of a stand-in's record: a stand-in writes its line in pieces, and a read may
// come between them.
QStringList wholeLines(const QString &path)
{
    // Cuts after the last newline, so a line still being written is dropped until it is complete;
    // for example "updater <a>\nupd" keeps only "updater <a>".
    QByteArray record = readFile(path);
    record.truncate(record.lastIndexOf('\n') + 1);
    return QString::fromUtf8(record).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A stand-in pkexec that refuses: the player dismissed its prompt (pkexec's code 126).
QByteArray refusingPkexecScript(const QString &record)
{
    // Records the attempt and its arguments before exiting with 126, so a test sees that pkexec
    // was asked even though nothing runs.
    return QStringLiteral(
        "#!/bin/sh\n"
        "{ printf 'pkexec refused'; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; echo; } >> '%1'\n"
        "exit 126\n")
        .arg(record)
        .toUtf8();
}

// A stand-in apt-get: adds "apt-get <arg>..." and the package's name and version to the
// record, then ends with the given code.
QByteArray aptGetScript(const QString &record, int code)
{
    // $3 is the package file (the arguments are install, -y, FILE), so dpkg-deb adds its package
    // name and version to the record. The "Setting up" line goes only to standard output.
    return QStringLiteral(
        "#!/bin/sh\n"
        "{ printf apt-get; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; echo;\n"
        "  dpkg-deb --show --showformat='${Package} ${Version}\\n' \"$3\"; } >> '%1'\n"
        "echo 'Setting up brumo-editor'\n"
        "exit %2\n")
        .arg(record)
        .arg(code)
        .toUtf8();
}

// A Debian package of the given name, version and architecture, made with dpkg-deb.
QByteArray debianPackage(const QString &package, const QString &version,
    const QString &architecture = QStringLiteral("amd64"))
{
    // The temporary folder and everything in it go when the function returns, after the .deb has
    // been read into memory.
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("root/DEBIAN"));
    QDir(folder.path()).mkpath(QStringLiteral("root/usr/share/doc/") + package);
    writeFile(folder.filePath(QStringLiteral("root/DEBIAN/control")),
        QStringLiteral("Package: %1\nVersion: %2\nArchitecture: %3\nMaintainer: Test <t@example.org>\n"
                       "Description: a package for the update tests\n")
            .arg(package, version, architecture)
            .toUtf8());
    // A 20,000-byte README gives the package content beyond its control file.
    writeFile(folder.filePath(QStringLiteral("root/usr/share/doc/") + package + "/README"),
        QByteArray(20000, 'r'));
    QProcess build;
    // --root-owner-group records the files as owned by root, whoever runs the test.
    build.start(QStringLiteral("dpkg-deb"),
        { "--root-owner-group", "--build", folder.filePath(QStringLiteral("root")),
            folder.filePath(QStringLiteral("p.deb")) });
    // A failed or over-long build gives an empty array, which callers check.
    if (!build.waitForFinished(30000) || build.exitCode() != 0)
        return {};
    return readFile(folder.filePath(QStringLiteral("p.deb")));
}

// A stand-in pkexec: adds "pkexec <program> <arg>..." to the record, then runs the program.
QByteArray pkexecScript(const QString &record)
{
    return QStringLiteral(
        "#!/bin/sh\n"
        "{ printf pkexec; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; echo; } >> '%1'\n"
        "exec \"$@\"\n")
        .arg(record)
        .toUtf8();
}

// A disk that fills up: while it lives, no file of this process may grow beyond the given
// size, and a write past it fails in the kernel (EFBIG) as one on a full disk does (ENOSPC).
class FileSizeLimit {
public:
    // Only the soft limit changes. The hard limit kept from m_old lets lift raise it back without
    // privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Past the limit the kernel would end the process with SIGXFSZ instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        // m_set records whether setrlimit succeeded; tests check isSet before relying on the
        // limit.
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { lift(); }
    bool isSet() const { return m_set; }
    // Can be called more than once: after the first call both the flag and the saved handler are
    // cleared, so the destructor after an explicit lift does nothing.
    void lift()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_old);
        m_set = false;
        // SIG_ERR stands both for "std::signal failed" and for "already restored"; either way
        // nothing is put back.
        if (m_oldHandler != SIG_ERR)
            std::signal(SIGXFSZ, m_oldHandler);
        m_oldHandler = SIG_ERR;
    }

private:
    // The limits in force before the constructor, restored by lift.
    rlimit m_old {};
    bool m_set = false;
    void (*m_oldHandler)(int) = SIG_ERR;
};

// The desktop of a test: its own folders, a record of every start with administrator rights
// (which still really happens, through Shell), and an end of the editor that is only counted.
class UpdateShell : public RecordingShell {
public:
    // The defaulted == lets QCOMPARE compare whole lists of starts; the QTest::toString
    // specialization prints one when they differ.
    struct Start {
        QString program;
        QStringList arguments;
        bool operator==(const Start &) const = default;
    };
    // The paths the editor sees as its own program file, working folder, temporary folder and
    // elevation helper; a helper, when set, is run with the program as its first argument.
    QString program, current, temp, helper;
    bool refuseStart = false; // the player refuses the system's consent prompt
    QList<Start> starts;
    int ended = 0;

    QString tempFolder() const override { return temp; }
    QString programFilePath() const override { return program; }
    QString currentFolder() const override { return current; }
    QString elevationHelper() const override { return helper; }
    // Every attempt is recorded, refused ones too. A refused start returns false without calling
    // Shell, so nothing runs.
    bool startElevated(const QString &program, const QStringList &arguments) override
    {
        starts.append({ program, arguments });
        const bool started = !refuseStart && Shell::startElevated(program, arguments);
        if (started)
            recordLines += helper.isEmpty() ? 1 : 2;
        return started;
    }
    int recordLines = 0; // the lines the stand-ins started so far will write
    // Counted instead of quitting, so the test process outlives the editor's end.
    void endEditor() override { ++ended; }

    // The Debian package's update.
    UpdateKind kind = UpdateKind::UpdaterProgram;
    bool administrator = false;
    QString installer; // a stand-in for apt-get; empty: the real one
    int restarts = 0;
    UpdateKind updateKind() const override { return kind; }
    bool isAdministrator() const override { return administrator; }
    QStringList packageInstallCommand(const QString &file) const override
    {
        if (installer.isEmpty())
            return Shell::packageInstallCommand(file);
        return { installer, QStringLiteral("install"), QStringLiteral("-y"), file };
    }
    // Counted instead of restarting, so a test can check that a restart was asked for.
    void restartEditor() override { ++restarts; }
};

} // namespace

namespace QTest {
// Prints a start as PROGRAM [arg] [arg], so a failed comparison shows where each argument begins
// and ends; for example /u with a and b gives "/u [a] [b]".
template <> char *toString(const UpdateShell::Start &start)
{
    return QTest::toString(start.program + QStringLiteral(" [")
        + start.arguments.join(QStringLiteral("] [")) + QLatin1Char(']'));
}
} // namespace QTest

namespace {

// The editor with a Documents folder, a program folder ("bin", holding the editor's program
// file and, when a test puts it there, the updater) and a temporary folder of its own.
struct UpdatingEditor {
    // Declared first, so it is destroyed last: the app, shell and dialogs end before its folder is
    // removed.
    QTemporaryDir root;
    ScriptedDialogs dialogs;
    UpdateShell shell;
    // Made only by start, so a test can prepare files and the shell before the editor reads them.
    std::unique_ptr<EditorApp> app;

    UpdatingEditor()
    {
        for (const char *folder : { "home", "bin", "tmp" })
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        shell.documents = path("home");
        // The program file name ends in .exe on every platform, and it is the second argument the
        // update start passes to the updater.
        shell.program = path("bin/Brumo Editor.exe");
        shell.current = path("bin");
        shell.temp = path("tmp");
    }

    // recordedStarts waits up to 10 seconds for recordLines whole lines; its result is ignored
    // here.
    ~UpdatingEditor()
    {
        // The stand-ins run on their own: their folder goes only once they are done with it.
        recordedStarts(shell.recordLines);
    }

    QString path(const QString &relative) const { return QDir(root.path()).filePath(relative); }
    QString record() const { return path("starts.log"); }
    // Beside the program file, under the name UpdaterLauncher uses; the download gets its own name
    // in the same folder.
    QString updater() const { return path("bin/") + UpdaterLauncher::kUpdaterFile; }
    QString download() const { return path("bin/") + UpdaterLauncher::kDownloadFile; }
    QString settingFile() const
    {
        return path("home/") + SettingsFiles::MakerFolderName + QLatin1Char('/')
            + SettingsFiles::ProductFolderName + QLatin1Char('/')
            + SettingsFiles::ShowMessageVersionFile;
    }
    // False when the write or the permission change fails; tests wrap it in QVERIFY.
    bool putUpdater(const QString &version) const
    {
        return writeFile(updater(), updaterScript(version, record()), kExecutable);
    }

    // Each call builds a fresh EditorApp; replacing app destroys the one before.
    void start(const UpdateSettings &settings)
    {
        EditorApp::Options options;
        options.dialogs = &dialogs;
        options.shell = &shell;
        options.updates = settings;
        app = std::make_unique<EditorApp>(options);
    }
    TformMain &main() { return app->mainWindow(); }
    VersionCheck &check() { return app->updates().versionCheck(); }
    TformNewVersionMsg &notice() { return app->newVersionNotice(); }
    UpdaterLauncher &launcher() { return app->updates().launcher(); }
    // Waits for the end of the update that Update Now started.
    bool waitForUpdate()
    {
        // Polls updating() for up to two minutes; false on timeout.
        return Wait::until([&] { return !app->updates().updating(); }, 120s);
    }
    QStringList log() const { return app->console().lines(); }

    // Lets the start-up timer fire now instead of in a second, and waits for the check's end.
    bool runCheck()
    {
        // start(0) restarts the single-shot timer with no delay, so the check begins on the next
        // turn of the event loop; the wait covers both the timer still pending and the request
        // still running.
        main().TimerCheckWebVersion.start(0);
        return Wait::until(
            [&] { return !main().TimerCheckWebVersion.isActive() && !check().running(); }, 30s);
    }
    // The lines the stand-in updater and pkexec wrote, sorted: starts run side by side.
    QStringList recordedStarts(int expected)
    {
        // Waits up to 10 seconds and returns whatever lines came, even fewer than expected, so the
        // comparison afterwards shows what is missing.
        QStringList lines;
        Wait::until(
            [&] {
                lines = wholeLines(record());
                return lines.size() >= expected;
            },
            10s);
        // Sorted because pkexec and the program it runs, or two starts, may write their lines in
        // either order.
        lines.sort();
        return lines;
    }
};

} // namespace

// One local server serves every case; init empties its folder, so each case starts with no served
// files and no request log.
class TestUpdates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void versionNumbers_data();
    void versionNumbers();
    void serverAddress_data();
    void serverAddress();

    void checkRunsOnceASecondAfterStart();
    void versionCheck_data();
    void versionCheck();
    void failedChecks_data();
    void failedChecks();
    void noServerConfigured_data();
    void noServerConfigured();
    void checkDoesNotFreezeTheWindows();
    void noticeTurnedOff();
    void noticeAndShowUpdateMessage();

    void answeringNoDoesNothing();
    void updaterFlow_data();
    void updaterFlow();
    void failedDownloads_data();
    void failedDownloads();
    void badSignatures_data();
    void badSignatures();
    void updaterVersionRequestFails_data();
    void updaterVersionRequestFails();
    void refusedStart();
    void packageUpdate_data();
    void packageUpdate();
    void installsARealPackage();
    void updaterRequestsLetTheWindowsRun();
    void slowDownloadCanBeCancelled();
    void closingEndsADownload();

    void programVersion_data();
    void programVersion();
    void startElevated_data();
    void startElevated();

private:
    QUrl serverUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port)); }
    // Settings that reach the local server: its self-signed certificate is added to the trusted
    // ones, and the list of release keys holds only the public key made in initTestCase.
    UpdateSettings trusted() const
    {
        UpdateSettings settings;
        settings.server = serverUrl().toString();
        settings.extraTrustedCertificates = m_certificates;
        settings.releaseKeys = { m_releasePublicKey };
        return settings;
    }
    // Maps "/a/b" to files/a_b, the rule the server script applies when it turns slashes into
    // underscores.
    QString servedFile(const QString &path) const
    {
        return m_files.filePath(QString(path).mid(1).replace(QLatin1Char('/'), QLatin1Char('_')));
    }
    // Serves PATH.sig: the signature of content (by default the body served for PATH) under the
    // name the path ends in, made by tools/sign-release with the given key (by default the one
    // the editor trusts).
    void sign(const QString &path, std::optional<QByteArray> content = std::nullopt,
        QString key = QString(), QString name = QString())
    {
        // With nothing given, the body already served for PATH is signed, so serve must come
        // before sign.
        if (!content)
            content = readFile(servedFile(path));
        if (key.isEmpty())
            key = m_releaseKey;
        if (name.isEmpty())
            name = path.section(QLatin1Char('/'), -1);
        const QString file = m_serverDir.filePath(QStringLiteral("to-sign"));
        QVERIFY(writeFile(file, *content));
        QProcess tool;
        // The tool's path comes from an environment variable; its arguments are the key, the file
        // and the name the signature is made for.
        tool.start(qEnvironmentVariable("BRUMO_SIGN_RELEASE"), { key, file, name });
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        // The tool writes FILE.sig beside its input; an old PATH.sig is removed first because
        // QFile::rename does not overwrite.
        QFile::remove(servedFile(path) + QStringLiteral(".sig"));
        QVERIFY(QFile::rename(file + QStringLiteral(".sig"), servedFile(path) + ".sig"));
    }
    // Makes a key pair with tools/sign-release; returns the public key, or nothing with what
    // the tool said in why.
    static QByteArray newReleaseKey(const QString &file, QByteArray *why)
    {
        // Parses the tool's standard output as space-separated words and base64-decodes the second
        // one; initTestCase requires 32 bytes.
        QProcess tool;
        tool.start(qEnvironmentVariable("BRUMO_SIGN_RELEASE"), { "--new-key", file });
        const bool ended = tool.waitForFinished(60000);
        const QByteArray out = tool.readAllStandardOutput();
        *why = "ended " + QByteArray::number(ended) + ", exit " + QByteArray::number(tool.exitCode())
            + ", out [" + out + "], err [" + tool.readAllStandardError() + "] "
            + tool.errorString().toUtf8();
        if (!ended || tool.exitCode() != 0)
            return {};
        // value(1) gives an empty array when the output has fewer than two words, and that decodes
        // to empty.
        return QByteArray::fromBase64(out.trimmed().split(' ').value(1));
    }
    // Sets what the server answers for a path: a body, and optionally a status or a behaviour
    // (".cut", ".delay", ".silent") with its content.
    void serve(const QString &path, const QByteArray &body, int status = 200)
    {
        const QString file
            = m_files.filePath(path.mid(1).replace(QLatin1Char('/'), QLatin1Char('_')));
        QVERIFY(writeFile(file, body));
        if (status != 200)
            QVERIFY(writeFile(file + QStringLiteral(".status"), QByteArray::number(status)));
    }
    // The content may be empty: for .silent, .cut, .nolength and .chunked the server checks only
    // that the file exists, while .delay, .drip, .redirect and a numbered .nolength or .chunked
    // read their content.
    void serveAlso(const QString &path, const QString &extension, const QByteArray &content = {})
    {
        const QString file
            = m_files.filePath(path.mid(1).replace(QLatin1Char('/'), QLatin1Char('_')));
        QVERIFY(writeFile(file + extension, content));
    }
    // One entry per GET the server logged; a missing log gives an empty list.
    QStringList requests() const
    {
        return QString::fromUtf8(readFile(m_files.filePath(QStringLiteral("requests.log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // An updater of 300,050 bytes that trickles: 300,000 at once, then a byte every 100 ms.
    static constexpr qint64 kSlowFirst = 300000;
    // At 100 ms a byte, the 50 bytes left take about five seconds, long enough for a test to act
    // in the middle of the download.
    static constexpr qint64 kSlowLength = 300050;
    void serveSlowUpdater()
    {
        serve(UpdateServer::kUpdaterVersionPath, "1.4");
        // The 10 bytes of "#!/bin/sh\n" plus kSlowLength - 10 fill bytes make exactly kSlowLength.
        serve(UpdateServer::kUpdaterPath, "#!/bin/sh\n" + QByteArray(kSlowLength - 10, '#'));
        serveAlso(UpdateServer::kUpdaterPath, QStringLiteral(".drip"),
            QByteArray::number(kSlowFirst) + " 100");
        // A valid signature, so the only thing that can stop this download is the test itself.
        sign(UpdateServer::kUpdaterPath);
    }
    // Checks that an update ended during the download left no trace: nothing started, the
    // earlier download as it was and nothing beside it, and the server saw the client go.
    void checkDownloadEnded(UpdatingEditor &editor, const QByteArray &oldDownload)
    {
        QVERIFY(!editor.launcher().running());
        QVERIFY(!editor.dialogs.openProgress());
        QVERIFY(editor.shell.starts.isEmpty());
        QCOMPARE(editor.shell.ended, 0);
        QCOMPARE(readFile(editor.download()), oldDownload);
        // Two files: the local updater and the earlier download. A partial file left behind would
        // make three.
        QCOMPARE(QDir(editor.path("bin")).entryList(QDir::Files | QDir::Hidden).size(), 2);
        const QString ended = UpdateServer::kUpdaterPath + QStringLiteral(" ended by the client");
        // The server logs the client's leaving only when its next one-byte write fails, so this
        // waits up to five seconds.
        QVERIFY(Wait::until([&] { return requests().contains(ended); }, 5s));
    }
    // Starts an editor whose version check found 1.17, so that Update Now is enabled.
    void startWithNewerVersion(UpdatingEditor &editor, const UpdateSettings &settings)
    {
        // 1.17 is newer than the editor's 1.16, which enables Update Now.
        serve(UpdateServer::kEditorVersionPath, "1.17");
        editor.start(settings);
        QVERIFY(editor.runCheck());
        QVERIFY(editor.main().menuUpdateNow->isEnabled());
        // Dialogs and the request log are cleared, so the test sees only what Update Now causes.
        editor.dialogs.clear();
        QFile::remove(m_files.filePath(QStringLiteral("requests.log")));
    }

    // Holds the certificate, the keys, the script and the served-files folder for the whole run.
    QTemporaryDir m_serverDir;
    QDir m_files;
    QProcess m_server;
    // Read from the first line the script prints; 0 until then.
    int m_port = 0;
    QList<QSslCertificate> m_certificates;
    // Used by sign, and made in initTestCase alongside its public half.
    QString m_releaseKey; // the private key signing the served files
    QByteArray m_releasePublicKey;
    QString m_strangerKey; // a key the editor does not trust
};

void TestUpdates::initTestCase()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (python.isEmpty() || openssl.isEmpty())
        QSKIP("Needs python3 and openssl (scripts/setup installs both) for the local HTTPS server");
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt finds no TLS backend (Debian packages libssl3 and libqt6network6)");

    const QDir dir(m_serverDir.path());
    QVERIFY(dir.mkpath(QStringLiteral("files")));
    m_files = QDir(dir.filePath(QStringLiteral("files")));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess make;
    make.start(openssl,
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1,DNS:localhost" });
    QVERIFY(make.waitForFinished(30000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    m_certificates = QSslCertificate::fromPath(cert);
    // One certificate, added to the trusted ones in trusted().
    QCOMPARE(m_certificates.size(), 1);
    m_releaseKey = dir.filePath(QStringLiteral("release-key.pem"));
    QByteArray why;
    m_releasePublicKey = newReleaseKey(m_releaseKey, &why);
    QVERIFY2(m_releasePublicKey.size() == 32, why.constData());
    m_strangerKey = dir.filePath(QStringLiteral("stranger-key.pem"));
    // Made the same way, but never given to the editor.
    QVERIFY2(newReleaseKey(m_strangerKey, &why).size() == 32, why.constData());

    const QString script = dir.filePath(QStringLiteral("server.py"));
    QVERIFY(writeFile(script, kServerScript));
    // The server's errors go to the test's own stderr, while standard output stays readable for
    // the port.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(python, { script, m_files.path(), cert, key });
    QVERIFY(m_server.waitForStarted(10000));
    // Waits for the first line or for the process to end. A crash leaves no line, so the port
    // reads as 0 and the check below fails.
    QVERIFY(Wait::until(
        [&] { return m_server.canReadLine() || m_server.state() != QProcess::Running; }, 20s));
    // The script binds port 0 and prints the port the system chose.
    m_port = m_server.readLine().trimmed().toInt();
    QVERIFY2(m_port > 0, "the local HTTPS server did not start");
}

void TestUpdates::init()
{
    // Removes every served file and requests.log between cases; the server keeps running.
    for (const QString &name : m_files.entryList(QDir::Files))
        m_files.remove(name);
}

void TestUpdates::cleanupTestCase()
{
    // serve_forever never returns, so the server has to be killed.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void TestUpdates::versionNumbers_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("newer");
    // The rows show versions compared as whole numbers once the points are removed: 1.16 becomes
    // 116, so 2.0 (20) is lower and 1.100 (1100) is higher.
    QTest::newRow("1.17 after 1.16") << "1.17"
                                     << "1.16" << true << true;
    QTest::newRow("1.16 is the same") << "1.16"
                                      << "1.16" << true << false;
    QTest::newRow("2.0 is 20, below 116") << "2.0"
                                          << "1.16" << true << false;
    QTest::newRow("1.100 is 1100, above 116") << "1.100"
                                              << "1.16" << true << true;
    // Only digits and points count: a trailing line break makes the text invalid here.
    QTest::newRow("a line end is no version") << "1.17\n"
                                              << "1.16" << false << false;
    QTest::newRow("letters") << "1.x"
                             << "1.16" << false << false;
    QTest::newRow("empty") << ""
                           << "1.16" << false << false;
    QTest::newRow("only points") << ".."
                                 << "1.16" << false << false;
    // Twenty nines exceed a 64-bit number, so the text is invalid rather than huge.
    QTest::newRow("too long for a number") << "99999999999999999999"
                                           << "1.16" << false << false;
}

void TestUpdates::versionNumbers()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, valid);
    QFETCH(bool, newer);
    QCOMPARE(VersionNumber::of(candidate).has_value(), valid);
    // Every invalid row also expects newer to be false, whatever the current version.
    QCOMPARE(VersionNumber::isNewer(candidate, current), newer);
}

void TestUpdates::serverAddress_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment"); // "-": not set
    QTest::addColumn<QString>("versionUrl"); // empty: no server
    // The command line wins over the environment.
    QTest::newRow("command line first")
        << QStringList { "brumo-editor", "--update-server", "https://a.example" }
        << "https://b.example"
        << "https://a.example/download/brumo-editor-version.php";
    QTest::newRow("command line with =")
        << QStringList { "brumo-editor", "--update-server=https://a.example/base/" } << "-"
        << "https://a.example/base/download/brumo-editor-version.php";
    // An explicit empty value on the command line means no server, even with the environment set.
    QTest::newRow("empty on the command line: none")
        << QStringList { "brumo-editor", "--update-server", "" } << "https://b.example"
        << "";
    QTest::newRow("then the environment")
        << QStringList { "brumo-editor" } << "https://b.example:8443"
        << "https://b.example:8443/download/brumo-editor-version.php";
    // With neither source there is no server: nothing is built in.
    QTest::newRow("built in: none yet") << QStringList { "brumo-editor" } << "-"
                                        << "";
    // Only https addresses are accepted.
    QTest::newRow("plain http is refused")
        << QStringList { "brumo-editor", "--update-server", "http://a.example" } << "-"
        << "";
    QTest::newRow("not an address")
        << QStringList { "brumo-editor", "--update-server", "a b c" } << "-"
        << "";
}

void TestUpdates::serverAddress()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, versionUrl);
    const CommandLine line = CommandLine::parse(arguments);
    QVERIFY(line.error.isEmpty());
    // "-" in the row stands for an unset environment variable and becomes nullopt; any other text
    // is passed as the variable's value.
    const UpdateServer server(UpdateServer::choose(line.updateServer,
        environment == QLatin1String("-") ? std::nullopt : std::optional<QString>(environment)));
    QCOMPARE(server.configured(), !versionUrl.isEmpty());
    // An unconfigured server gives an empty address for every path.
    QCOMPARE(server.url(UpdateServer::kEditorVersionPath).toString(), versionUrl);
    // problem has text exactly when no server is configured.
    QVERIFY(server.problem().isEmpty() == server.configured());
}

void TestUpdates::checkRunsOnceASecondAfterStart()
{
    serve(UpdateServer::kEditorVersionPath, "1.16");
    UpdatingEditor editor;
    editor.start(trusted());
    QTimer &timer = editor.main().TimerCheckWebVersion;
    QVERIFY(timer.isActive());
    // Single-shot and 1000 ms: one check, one second after start.
    QCOMPARE(timer.interval(), 1000);
    QVERIFY(timer.isSingleShot());
    // No request yet, since the timer has not fired.
    QVERIFY(requests().isEmpty());
    QVERIFY(Wait::until(
        [&] { return !timer.isActive() && !editor.check().running() && !requests().isEmpty(); },
        30s));
    // The 200 ms pause gives a second request time to reach the log before the log is compared.
    Wait::pause(200ms);
    QCOMPARE(requests(), QStringList { "/download/brumo-editor-version.php" });
    QCOMPARE(editor.main().menuNewAppVersion->text(), QStringLiteral("No update available"));
}

void TestUpdates::versionCheck_data()
{
    QTest::addColumn<QByteArray>("serverVersion");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<bool>("chunked"); // the answer comes in chunks, without a length
    QTest::newRow("1.17") << QByteArray("1.17") << "New version available: 1.17" << true << false;
    QTest::newRow("1.16") << QByteArray("1.16") << "No update available" << false << false;
    // 2.0 counts as 20, lower than 116, so there is no update.
    QTest::newRow("2.0") << QByteArray("2.0") << "No update available" << false << false;
    QTest::newRow("1.100") << QByteArray("1.100") << "New version available: 1.100" << true
                           << false;
    QTest::newRow("1.17 in chunks")
        << QByteArray("1.17") << "New version available: 1.17" << true << true;
}

void TestUpdates::versionCheck()
{
    QFETCH(QByteArray, serverVersion);
    QFETCH(QString, caption);
    QFETCH(bool, newer);
    QFETCH(bool, chunked);
    serve(UpdateServer::kEditorVersionPath, serverVersion);
    if (chunked)
        serveAlso(UpdateServer::kEditorVersionPath, QStringLiteral(".chunked"));
    UpdatingEditor editor;
    editor.start(trusted());
    // The running editor reports 1.16, the version every row compares against.
    QCOMPARE(editor.main().currentAppVersion, QStringLiteral("1.16"));
    QVERIFY(editor.runCheck());

    TformMain &main = editor.main();
    QCOMPARE(main.menuNewAppVersion->text(), caption);
    QCOMPARE(main.menuUpdateNow->isEnabled(), newer);
    // The notice opens only when the server's version is newer.
    QCOMPARE(editor.notice().isVisible(), newer);
    QVERIFY(editor.dialogs.messages().isEmpty());
    // Both versions go to the console whatever the outcome.
    QVERIFY(editor.log().contains(QStringLiteral("currentAppVersion: 1.16")));
    QVERIFY(editor.log().contains(
        QStringLiteral("newAppVersion: ") + QString::fromUtf8(serverVersion)));
    if (newer) {
        QCOMPARE(editor.notice().windowTitle(), QStringLiteral("New Version"));
        QCOMPARE(editor.notice().Label1->text(),
            QStringLiteral("A new version of the Brumo Editor is available"));
        QCOMPARE(editor.notice().Label2->text(),
            QStringLiteral("Your version: 1.16     New version: ")
                + QString::fromUtf8(serverVersion));
    }
}

void TestUpdates::failedChecks_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // the start of the message shown
    QTest::addColumn<QString>("cause"); // and what else it must say
    // A 404 shows the HTTP reason alone, without the version-check prefix.
    QTest::newRow("status 404") << "404"
                                << "Error: Not Found"
                                << "";
    QTest::newRow("unreachable")
        << "closed port"
        << "The version check failed: no answer came from the update server"
        << "Connection refused";
    QTest::newRow("not a version")
        << "html"
        << "The version check failed: the server's answer \"<html>oops</html>\" "
           "is not a version number"
        << "";
    QTest::newRow("a line end after the version")
        << "line end"
        << "The version check failed: the server's answer \"1.17?\""
        << "";
    // 1025 bytes is one past the 1024-byte limit on the version answer.
    QTest::newRow("too long for a version")
        << "long"
        << "The version check failed: no answer came from the update server"
        << "the reply is longer than 1024 bytes";
    QTest::newRow("certificate not trusted")
        << "untrusted"
        << "The version check failed: no answer came from the update server"
        << "SSL";
    QTest::newRow("server silent")
        << "silent"
        << "The version check failed: no answer came from the update server"
        << "the server sent nothing for 0.3 seconds";
    // The body "1.17" is 4 bytes and .cut announces 1000 more: 1004.
    QTest::newRow("reply cut short")
        << "cut"
        << "The version check failed: no answer came from the update server"
        << "the reply ended after 4 of its 1004 bytes";
    // Even a complete body without a length is refused, as in the whole-body row below.
    QTest::newRow("cut short, no length")
        << "nolength 3"
        << "The version check failed: no answer came from the update server"
        << "the server did not say how long the reply is";
    QTest::newRow("whole, but no length")
        << "nolength"
        << "The version check failed: no answer came from the update server"
        << "the server did not say how long the reply is";
    // chunked 3 closes the connection after 3 bytes without the closing chunk.
    QTest::newRow("cut short in chunks")
        << "chunked 3"
        << "The version check failed: no answer came from the update server"
        << "Connection closed";
}

void TestUpdates::failedChecks()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(QString, cause);
    const QString path = UpdateServer::kEditorVersionPath;
    UpdateSettings settings = trusted();
    if (setup == QLatin1String("404")) {
        serve(path, "gone", 404);
    } else if (setup == QLatin1String("closed port")) {
        // Listening and closing at once leaves a port on which nothing listens, so the connection
        // is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        settings.server = QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
    } else if (setup == QLatin1String("html")) {
        serve(path, "<html>oops</html>");
    } else if (setup == QLatin1String("line end")) {
        serve(path, "1.17\n");
    } else if (setup == QLatin1String("long")) {
        serve(path, QByteArray(1025, '1'));
    } else if (setup == QLatin1String("untrusted")) {
        serve(path, "1.17");
        // Without the extra certificate, the self-signed one fails TLS verification.
        settings.extraTrustedCertificates.clear();
    } else if (setup == QLatin1String("silent")) {
        serveAlso(path, QStringLiteral(".silent"));
        // The silence limit drops to 300 ms so the test does not wait long; the server stays
        // silent for an hour.
        settings.silenceLimit = 300ms;
    } else if (setup == QLatin1String("cut")) {
        serve(path, "1.17");
        serveAlso(path, QStringLiteral(".cut"));
    } else if (setup.startsWith(QLatin1String("nolength"))
        || setup.startsWith(QLatin1String("chunked"))) {
        serve(path, "1.17");
        const QStringList words = setup.split(QLatin1Char(' '));
        // words.first() is the extension, nolength or chunked; words.value(1) is the cut-off
        // count, or empty for the whole body.
        serveAlso(path, QLatin1Char('.') + words.first(), words.value(1).toUtf8());
    }
    UpdatingEditor editor;
    editor.start(settings);
    QVERIFY(editor.runCheck());

    const QStringList shown = editor.dialogs.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(message), qPrintable(shown.first()));
    QVERIFY2(shown.first().contains(cause), qPrintable(shown.first()));
    TformMain &main = editor.main();
    // After a failure the caption is the prefix without a version, and Update Now stays off.
    QCOMPARE(main.menuNewAppVersion->text(), QStringLiteral("New version available:"));
    QVERIFY(!main.menuUpdateNow->isEnabled());
    QVERIFY(!editor.notice().isVisible());
    QVERIFY(editor.check().newAppVersion().isEmpty());
}

void TestUpdates::noServerConfigured_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("logged");
    QTest::newRow("none") << ""
                          << "No update server configured";
    QTest::newRow("plain http")
        << "http://127.0.0.1:1"
        << "No update server configured (\"http://127.0.0.1:1\" is not an https:// address)";
}

void TestUpdates::noServerConfigured()
{
    QFETCH(QString, server);
    QFETCH(QString, logged);
    UpdatingEditor editor;
    UpdateSettings settings;
    settings.server = server;
    editor.start(settings);
    QVERIFY(editor.runCheck());
    QCOMPARE(
        editor.main().menuNewAppVersion->text(), QStringLiteral("No update server configured"));
    QVERIFY(!editor.main().menuUpdateNow->isEnabled());
    // The console holds exactly this one line.
    QCOMPARE(editor.log(), QStringList { logged });
    // A missing server shows no dialog and does not open the notice.
    QVERIFY(editor.dialogs.messages().isEmpty());
    QVERIFY(!editor.notice().isVisible());
}

void TestUpdates::checkDoesNotFreezeTheWindows()
{
    serve(UpdateServer::kEditorVersionPath, "1.17");
    // The 300 ms delay keeps the request open while the 10 ms timer below runs.
    serveAlso(UpdateServer::kEditorVersionPath, QStringLiteral(".delay"), "300");
    UpdatingEditor editor;
    editor.start(trusted());
    // The tick only starts the request: the event loop is back while the server still waits.
    editor.main().TimerCheckWebVersion.start(0);
    QVERIFY(Wait::until([&] { return !editor.main().TimerCheckWebVersion.isActive(); }, 5s));
    QVERIFY(editor.check().running());
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(10);
    QVERIFY(Wait::until([&] { return !editor.check().running(); }, 30s));
    // ticks > 0 shows the event loop kept running while the request waited.
    QVERIFY(ticks > 0);
    QCOMPARE(
        editor.main().menuNewAppVersion->text(), QStringLiteral("New version available: 1.17"));
}

void TestUpdates::noticeTurnedOff()
{
    serve(UpdateServer::kEditorVersionPath, "1.17");
    UpdatingEditor editor;
    QDir().mkpath(QFileInfo(editor.settingFile()).path());
    // Written before start; NO turns the notice off.
    QVERIFY(writeFile(editor.settingFile(), "NO"));
    editor.start(trusted());
    QVERIFY(!editor.main().ShowUpdateMessage);
    QVERIFY(editor.runCheck());
    QCOMPARE(
        editor.main().menuNewAppVersion->text(), QStringLiteral("New version available: 1.17"));
    // The menu still offers the update; only the notice is held back.
    QVERIFY(editor.main().menuUpdateNow->isEnabled());
    QVERIFY(!editor.notice().isVisible());
}

void TestUpdates::noticeAndShowUpdateMessage()
{
    serve(UpdateServer::kEditorVersionPath, "1.17");
    UpdatingEditor editor;
    editor.start(trusted());
    QVERIFY(editor.runCheck());
    TformNewVersionMsg &notice = editor.notice();
    QVERIFY(notice.isVisible());
    // The notice has a fixed size of 268 by 151.
    QCOMPARE(notice.size(), QSize(268, 151));
    QCOMPARE(notice.btnLaunchUpdate->text(), QStringLiteral("Update Now"));
    QCOMPARE(notice.btnSeeWhatsNew->text(), QStringLiteral("What's New?"));
    QCOMPARE(notice.CheckBox1->text(), QStringLiteral("Don't Show This Message Again"));
    QVERIFY(!notice.CheckBox1->isChecked());

    notice.btnSeeWhatsNew->click();
    // What's New opens the page under the configured server through the shell, which records each
    // address it was asked to open.
    QCOMPARE(editor.shell.opened,
        QList<QUrl> {
            QUrl(serverUrl().toString() + QStringLiteral("/download/update/whatsnew.html")) });

    // Ticking writes NO; unticking writes nothing. The menu item writes its new tick; the flag
    // waits for the next start.
    QCOMPARE(readFile(editor.settingFile()), QByteArray("YES"));
    // Start-up left YES in the file; ticking the box writes NO.
    notice.CheckBox1->click();
    QCOMPARE(readFile(editor.settingFile()), QByteArray("NO"));
    QAction *item = editor.main().menuShowUpdateMsg;
    QVERIFY(item->isChecked());
    // The menu item starts ticked and each trigger toggles it: unticked writes NO, ticked again
    // writes YES.
    item->trigger();
    QCOMPARE(readFile(editor.settingFile()), QByteArray("NO"));
    item->trigger();
    QCOMPARE(readFile(editor.settingFile()), QByteArray("YES"));
    // Unticking the box writes nothing, so the YES from the menu stays.
    notice.CheckBox1->click();
    QCOMPARE(readFile(editor.settingFile()), QByteArray("YES"));
    // ShowUpdateMessage stays true: it was read at start, and these writes do not change it.
    QVERIFY(editor.main().ShowUpdateMessage);

    // A disk that takes nothing: each says so, and the file keeps its word.
    editor.dialogs.clear();
    {
        const FullDisk full;
        // The box is ticked and the menu item unticked, so both try to write NO while full is
        // alive, and each write fails.
        notice.CheckBox1->click();
        item->trigger();
    }
    const QString failure
        = "Error saving file: " + QDir::toNativeSeparators(editor.settingFile()) + ": ";
    QCOMPARE(editor.dialogs.messages().size(), 2);
    for (const QString &message : editor.dialogs.messages())
        QVERIFY2(message.startsWith(failure), qPrintable(message));
    // The failed writes leave the earlier YES.
    QCOMPARE(readFile(editor.settingFile()), QByteArray("YES"));

    // Without the file nothing is written by either.
    QVERIFY(QFile::remove(editor.settingFile()));
    item->trigger();
    notice.CheckBox1->click();
    QVERIFY(!QFile::exists(editor.settingFile()));
}

void TestUpdates::answeringNoDoesNothing()
{
    UpdatingEditor editor;
    QVERIFY(editor.putUpdater(QStringLiteral("1.3")));
    startWithNewerVersion(editor, trusted());
    // A queued No answers the next question; questions with no queued answer are answered Yes.
    editor.dialogs.queueAnswer(Dialogs::Answer::No);
    editor.main().menuUpdateNow->trigger();
    QCOMPARE(editor.dialogs.questions(),
        QStringList { "This action will update the Brumo Editor to the latest version. Do you want "
                      "to continue?" });
    // No request at all: the updater version is not fetched before the question is answered.
    QVERIFY(requests().isEmpty());
    QVERIFY(editor.shell.starts.isEmpty());
    QCOMPARE(editor.shell.ended, 0);
}

void TestUpdates::updaterFlow_data()
{
    QTest::addColumn<QString>("localVersion"); // empty: no local updater
    QTest::addColumn<QByteArray>("serverVersion");
    QTest::addColumn<bool>("viaNotice");
    QTest::addColumn<bool>("pkexec");
    QTest::addColumn<bool>("chunked"); // the new updater comes in chunks, without a length
    // Equal versions: no download, and the local updater runs directly.
    QTest::newRow("1.3 against 1.3") << "1.3" << QByteArray("1.3") << false << false << false;
    QTest::newRow("1.3 against 1.3, through pkexec")
        << "1.3" << QByteArray("1.3") << false << true << false;
    QTest::newRow("1.3 against 1.4") << "1.3" << QByteArray("1.4") << true << false << false;
    QTest::newRow("1.3 against 1.4, through pkexec")
        << "1.3" << QByteArray("1.4") << false << true << false;
    // Any difference from the local version leads to a download, here 1.10 against 1.3.
    QTest::newRow("1.3 against 1.10") << "1.3" << QByteArray("1.10") << false << false << false;
    // Without a local updater the new one is downloaded, and the launch message is expected as
    // well.
    QTest::newRow("no local updater") << "" << QByteArray("1.3") << false << false << false;
    QTest::newRow("1.3 against 1.4, in chunks")
        << "1.3" << QByteArray("1.4") << false << false << true;
    // The version page may end its answer with a line break.
    QTest::newRow("1.3 against 1.4 and a line feed")
        << "1.3" << QByteArray("1.4\n") << false << false << false;
    QTest::newRow("1.3 against 1.4 and CR LF")
        << "1.3" << QByteArray("1.4\r\n") << false << false << false;
    QTest::newRow("1.4 against 1.4 and CR LF")
        << "1.4" << QByteArray("1.4\r\n") << false << false << false;
}

void TestUpdates::updaterFlow()
{
    QFETCH(QString, localVersion);
    QFETCH(QByteArray, serverVersion);
    QFETCH(bool, viaNotice);
    QFETCH(bool, pkexec);
    QFETCH(bool, chunked);
    // Trimmed, so "1.4\r\n" compares as 1.4 both in the expected log and against the local
    // version.
    const QString serverVersionText = QString::fromUtf8(serverVersion).trimmed();
    const QByteArray newUpdater = "#!/bin/sh\n# the new updater\n" + QByteArray(100000, 'u');
    serve(UpdateServer::kUpdaterVersionPath, serverVersion);
    serve(UpdateServer::kUpdaterPath, newUpdater);
    // Signs the body just served; the .chunked flag only changes how that same body is sent.
    sign(UpdateServer::kUpdaterPath);
    if (chunked)
        serveAlso(UpdateServer::kUpdaterPath, QStringLiteral(".chunked"));

    UpdatingEditor editor;
    if (!localVersion.isEmpty())
        QVERIFY(editor.putUpdater(localVersion));
    if (pkexec) {
        editor.shell.helper = editor.path("pkexec");
        QVERIFY(writeFile(editor.shell.helper, pkexecScript(editor.record()), kExecutable));
    }
    startWithNewerVersion(editor, trusted());
    // Both ways into Update Now must give the same update.
    if (viaNotice)
        editor.notice().btnLaunchUpdate->click();
    else
        editor.main().menuUpdateNow->trigger();
    QVERIFY(editor.waitForUpdate());

    // The test's rule: a download happens when there is no local updater or its version text
    // differs from the server's trimmed one; for example 1.4 against "1.4\r\n" needs none.
    const bool download = localVersion.isEmpty() || localVersion != serverVersionText;
    const QString tempFile = editor.path("tmp/Brumo_Editor_Update.exe");
    const QString program = editor.path("bin/Brumo Editor.exe");
    QList<UpdateShell::Start> starts;
    // A downloaded updater is started once with no arguments before the update start.
    if (download)
        starts.append({ editor.updater(), {} });
    // The update start gets the temporary path first and the program's own path second.
    starts.append({ editor.updater(), { tempFile, program } });
    QCOMPARE(editor.shell.starts, starts);
    // ended is 1 in every row, even when the launch fails.
    QCOMPARE(editor.shell.ended, 1);

    QStringList messages;
    if (download)
        messages << "New updater downloaded! Click OK to proceed with the update.";
    if (localVersion.isEmpty())
        messages << "Failed to launch updater. Please run as administrator.";
    QCOMPARE(editor.dialogs.messages(), messages);
    // The download file exists exactly when a download happened, and it holds the served bytes.
    QCOMPARE(QFile::exists(editor.download()), download);
    if (download)
        QCOMPARE(readFile(editor.download()), newUpdater);

    // The version page always; when downloading, the signature is requested before the file
    // itself.
    QStringList expectedRequests { "/download/update/Brumo_Win_Updater_Version.php" };
    if (download)
        expectedRequests << "/download/update/Brumo_Win_Updater.exe.sig"
                         << "/download/update/Brumo_Win_Updater.exe";
    QCOMPARE(requests(), expectedRequests);

    const QStringList log = editor.log();
    // The log is compared from the server-version line on, so the lines written at start-up do not
    // matter.
    const qsizetype from
        = log.indexOf(QStringLiteral("updater version on server: ") + serverVersionText);
    QVERIFY(from >= 0);
    QStringList expectedLog;
    if (localVersion.isEmpty()) {
        expectedLog << "Local updater not found, proceed with download...";
    } else {
        // After the local version come both versions without points, the server's first; for
        // example 14 then 13.
        expectedLog << "local updater exists, check version..."
                    << "currentUpdaterVersion: " + localVersion
                    << VersionNumber::withoutPoints(serverVersionText)
                    << VersionNumber::withoutPoints(localVersion);
        if (download)
            expectedLog
                << "New version of the updater found on server, downloading the new updater...";
    }
    // Each dialog message follows, in the order it was shown.
    for (const QString &line : std::as_const(messages))
        expectedLog << line; // every message goes to the log too
    QCOMPARE(log.mid(from + 1), expectedLog);

    // The stand-in saw exactly these starts (with pkexec in front when there is one).
    if (localVersion.isEmpty())
        return;
    // Each expected start gives one updater line, with both paths when it had arguments, plus a
    // pkexec line naming the updater when a helper is set.
    QStringList recorded;
    const QString twoPaths = QStringLiteral(" <%1> <%2>").arg(tempFile, program);
    for (const UpdateShell::Start &start : std::as_const(starts)) {
        const QString arguments = start.arguments.isEmpty() ? QString() : twoPaths;
        recorded << QStringLiteral("updater") + arguments;
        if (pkexec)
            recorded << QStringLiteral("pkexec <%1>").arg(editor.updater()) + arguments;
    }
    recorded.sort();
    QCOMPARE(editor.recordedStarts(recorded.size()), recorded);
}

void TestUpdates::failedDownloads_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("localUpdater");
    QTest::addColumn<QString>("reason");
    QTest::newRow("status 404") << "404" << true << "the server answered 404 Not Found";
    QTest::newRow("empty body") << "empty" << true << "the server sent an empty file";
    // The body is 34 bytes and .cut announces 1000 more: 1034.
    QTest::newRow("cut short") << "cut" << true << "the reply ended after 34 of its 1034 bytes";
    // Without a length only a clean TLS close could show the end, and Qt does not tell one
    // from a cut connection.
    QTest::newRow("cut short, no length")
        << "nolength 1500000" << true << "the server did not say how long the reply is";
    QTest::newRow("whole, but no length")
        << "nolength" << true << "the server did not say how long the reply is";
    // chunked 1500000 closes the connection mid-body without the last chunk, and Qt's own error
    // text is expected.
    QTest::newRow("cut short in chunks") << "chunked 1500000" << true << "Connection closed";
    QTest::newRow("server silent") << "silent" << true << "the server sent nothing for 0.3 seconds";
    // %1 is replaced by the server's port in failedDownloads.
    QTest::newRow("sent to another server")
        << "redirect" << true
        << "the server sent the request on to another server (https://localhost:%1/elsewhere.exe)";
    // A Location without a scheme resolves to https as well, and it is refused the same way.
    QTest::newRow("sent to another server, address without scheme")
        << "redirect without scheme" << true
        << "the server sent the request on to another server (https://localhost:%1/elsewhere.exe)";
    QTest::newRow("target cannot be written") << "unwritable" << true << "could not be written";
    // Fits the write buffer: only the flush meets the full disk.
    QTest::newRow("disk full") << "full 10000" << true << "could not be written";
    // 3,000,000 bytes are far past the 4096-byte file limit, so the writes fail while the download
    // is still running.
    QTest::newRow("disk full, large file") << "full 3000000" << true << "could not be written";
    // A 200,000-byte body against a limit the test lowers to 65536.
    QTest::newRow("longer than allowed")
        << "long" << true << "the reply is longer than 65536 bytes";
    QTest::newRow("longer than allowed, in chunks")
        << "long chunked" << true << "the reply is longer than 65536 bytes";
    // The one row without a local updater; its failure is the TLS error.
    QTest::newRow("certificate not trusted, no local updater") << "untrusted" << false << "SSL";
}

void TestUpdates::failedDownloads()
{
    QFETCH(QString, setup);
    QFETCH(bool, localUpdater);
    QFETCH(QString, reason);
    // Only the redirect reasons hold %1.
    if (reason.contains(QLatin1String("%1")))
        reason = reason.arg(m_port);
    const QString path = UpdateServer::kUpdaterPath;
    // Updater 1.4 against the local 1.3, so the update has to download.
    serve(UpdateServer::kUpdaterVersionPath, "1.4");
    UpdateSettings settings = trusted();
    if (setup == QLatin1String("404")) {
        serve(path, "not here", 404);
    } else if (setup == QLatin1String("empty")) {
        serve(path, "");
    } else if (setup == QLatin1String("cut")) {
        serve(path, "#!/bin/sh\necho half of an updater\n");
        serveAlso(path, QStringLiteral(".cut"));
    } else if (setup.startsWith(QLatin1String("nolength"))
        || setup.startsWith(QLatin1String("chunked"))) {
        // An updater of 3,145,755 bytes.
        serve(path, "#!/bin/sh\n# a large updater\n" + QByteArray(3145755 - 27, 'u'));
        const QStringList words = setup.split(QLatin1Char(' '));
        serveAlso(path, QLatin1Char('.') + words.first(), words.value(1).toUtf8());
    } else if (setup == QLatin1String("silent")) {
        serveAlso(path, QStringLiteral(".silent"));
        // The limit drops to 300 ms; the server stays silent for an hour.
        settings.silenceLimit = 300ms;
    } else if (setup.startsWith(QLatin1String("full"))) {
        // full N serves exactly N bytes, the 10-byte first line included; for example full 10000
        // gives 10,000 bytes.
        serve(path, "#!/bin/sh\n" + QByteArray(setup.mid(5).toInt() - 10, '#'));
    } else if (setup.startsWith(QLatin1String("long"))) {
        serve(path, "#!/bin/sh\n" + QByteArray(200000, '#'));
        if (setup.endsWith(QLatin1String("chunked")))
            serveAlso(path, QStringLiteral(".chunked"));
        // The lowered cap makes the 200,000-byte body too long.
        settings.maxDownloadBytes = 65536;
    } else if (setup.startsWith(QLatin1String("redirect"))) {
        // The same server under another name is another origin: the updater comes from the
        // address the editor was given, or not at all.
        serve(QStringLiteral("/elsewhere.exe"), "#!/bin/sh\necho not the updater\n");
        // The plain "redirect" row gets https:; the other leaves the scheme out, giving
        // //localhost:PORT/elsewhere.exe.
        const QString scheme = setup == QLatin1String("redirect") ? QStringLiteral("https:") : "";
        serveAlso(path, QStringLiteral(".redirect"),
            QStringLiteral("%1//localhost:%2/elsewhere.exe").arg(scheme).arg(m_port).toUtf8());
    } else {
        serve(path, "#!/bin/sh\necho new updater\n");
        if (setup == QLatin1String("untrusted"))
            settings.extraTrustedCertificates.clear();
    }

    // A good signature: the download itself fails.
    sign(path);

    UpdatingEditor editor;
    if (localUpdater)
        QVERIFY(editor.putUpdater(QStringLiteral("1.3")));
    // Empty when there is no local updater, since readFile also gives that for a missing file.
    const QByteArray oldUpdater = readFile(editor.updater());
    const QByteArray oldDownload = "an earlier download";
    if (setup == QLatin1String("unwritable"))
        QVERIFY(QDir().mkpath(editor.download())); // a folder in the way: nothing replaces it
    else
        QVERIFY(writeFile(editor.download(), oldDownload));
    editor.start(settings);
    // The start-up check is stopped and Update Now enabled by hand, so no editor-version page is
    // needed.
    editor.main().TimerCheckWebVersion.stop();
    editor.main().menuUpdateNow->setEnabled(true);
    std::optional<FileSizeLimit> fullDisk;
    if (setup.startsWith(QLatin1String("full"))) {
        // 4096 bytes: writes past this fail with EFBIG instead of ending the process.
        fullDisk.emplace(4096);
        QVERIFY(fullDisk->isSet());
        // The disk has room again once the download has ended: the rest of the test writes.
        editor.dialogs.onShown = [&](const QString &text) {
            // The update question comes before the download, so the limit stays on through it and
            // comes off with the next dialog.
            if (text != UpdateTexts::kUpdateQuestion)
                fullDisk->lift();
        };
    }
    editor.main().menuUpdateNow->trigger();
    QVERIFY(editor.waitForUpdate());
    // Lifts the limit if no dialog did; lift does nothing when called a second time.
    fullDisk.reset();

    const QStringList shown = editor.dialogs.messages();
    const QStringList failures
        = shown.filter(QRegularExpression(QStringLiteral("^Download failed: ")));
    // Exactly one failure message, whatever else was shown.
    QVERIFY2(failures.size() == 1, qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY2(failures.first().contains(reason), qPrintable(failures.first()));
    QVERIFY(!shown.contains(
        QStringLiteral("New updater downloaded! Click OK to proceed with the update.")));
    // Nothing downloaded is started: only the updater that was there, with the two paths.
    QCOMPARE(editor.shell.starts.size(), 1);
    // Two arguments: this is the update start of the updater that was already there, not a start
    // of a downloaded one.
    QCOMPARE(editor.shell.starts.first().arguments.size(), 2);
    QCOMPARE(editor.shell.ended, 1);
    QCOMPARE(readFile(editor.updater()), oldUpdater);
    if (setup != QLatin1String("unwritable"))
        QCOMPARE(readFile(editor.download()), oldDownload);
    // No half-written file is left beside them.
    const QStringList files = QDir(editor.path("bin")).entryList(QDir::Files | QDir::Hidden);
    // Expected count: the local updater if there is one, plus the earlier download except in the
    // unwritable case, where a folder stands in its place.
    QCOMPARE(files.size(), int(localUpdater) + (setup == QLatin1String("unwritable") ? 0 : 1));
}

void TestUpdates::badSignatures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no signature")
        << "none"
        << "no signature came with Brumo_Win_Updater.exe (the server answered 404 Not Found)";
    QTest::newRow("file changed after signing")
        << "tampered"
        << "the signature does not match Brumo_Win_Updater.exe: it is not the file the maker signed";
    QTest::newRow("signed as another file")
        << "other name"
        << "the signature does not match Brumo_Win_Updater.exe: it is not the file the maker signed";
    // The reason is matched only up to the parenthesis that follows it.
    QTest::newRow("signed with another key")
        << "stranger" << "Brumo_Win_Updater.exe is signed with a key the editor does not trust (";
    // badSignatures replaces this reason: under the trusted id, the check fails as a mismatch.
    QTest::newRow("signature of another key's id")
        << "stranger's id" << "Brumo_Win_Updater.exe is signed with a key the editor does not trust (";
    QTest::newRow("garbled") << "garbled"
                             << "the signature of Brumo_Win_Updater.exe is not in a form the editor "
                                "reads";
    // Cut to 60 bytes in badSignatures.
    QTest::newRow("signature cut short")
        << "short"
        << "the signature of Brumo_Win_Updater.exe is not in a form the editor reads";
    QTest::newRow("empty") << "empty" << "the signature of Brumo_Win_Updater.exe is empty";
}

void TestUpdates::badSignatures()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    const QString path = UpdateServer::kUpdaterPath;
    const QByteArray newUpdater = "#!/bin/sh\n# the new updater\n" + QByteArray(100000, 'u');
    serve(UpdateServer::kUpdaterVersionPath, "1.4");
    serve(path, newUpdater);
    const QString signature = servedFile(path) + QStringLiteral(".sig");
    if (setup == QLatin1String("tampered")) {
        sign(path);
        // Signs first, then serves a changed body, so the signature matches the old bytes.
        serve(path, QByteArray(newUpdater).replace("the new updater", "the bad updater"));
    } else if (setup == QLatin1String("other name")) {
        // Signed under the version page's name, so the name check fails though the bytes and the
        // key match.
        sign(path, newUpdater, QString(), QStringLiteral("Brumo_Win_Updater_Version.php"));
    } else if (setup == QLatin1String("stranger")) {
        sign(path, newUpdater, m_strangerKey);
    } else if (setup == QLatin1String("stranger's id")) {
        // A stranger's signature under the id of the trusted key.
        sign(path);
        // The word at index 1 of a signature file is taken from the trusted signature and put into
        // the stranger's.
        const QByteArray trustedId = readFile(signature).split(' ').at(1);
        sign(path, newUpdater, m_strangerKey);
        QList<QByteArray> words = readFile(signature).split(' ');
        words[1] = trustedId;
        QVERIFY(writeFile(signature, words.join(' ')));
        reason = QStringLiteral("the signature does not match Brumo_Win_Updater.exe");
    } else if (setup == QLatin1String("garbled")) {
        // An HTML page in place of a signature.
        QVERIFY(writeFile(signature, "<html>Not here</html>\n"));
    } else if (setup == QLatin1String("short")) {
        sign(path);
        QVERIFY(writeFile(signature, readFile(signature).left(60)));
    } else if (setup == QLatin1String("empty")) {
        // Only a line break, which counts as empty.
        QVERIFY(writeFile(signature, "\n"));
    }

    UpdatingEditor editor;
    QVERIFY(editor.putUpdater(QStringLiteral("1.3")));
    const QByteArray oldUpdater = readFile(editor.updater());
    const QByteArray oldDownload = "an earlier download";
    QVERIFY(writeFile(editor.download(), oldDownload));
    startWithNewerVersion(editor, trusted());
    editor.main().menuUpdateNow->trigger();
    QVERIFY(editor.waitForUpdate());

    const QStringList shown = editor.dialogs.messages();
    QVERIFY2(shown.size() == 1 && shown.first().startsWith(QLatin1String("Download failed: "))
            && shown.first().contains(reason),
        qPrintable(shown.join(QLatin1Char('|'))));
    // Nothing is kept or started, and the editor keeps running.
    QVERIFY(editor.shell.starts.isEmpty());
    QCOMPARE(editor.shell.ended, 0);
    QCOMPARE(readFile(editor.updater()), oldUpdater);
    QCOMPARE(readFile(editor.download()), oldDownload);
    // Only the local updater and the earlier download remain in the folder.
    QCOMPARE(QDir(editor.path("bin")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestUpdates::updaterVersionRequestFails_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("messages");
    const QString stopped
        = QStringLiteral("The update was stopped: the update server gave no updater version");
    // A 404 first shows its own HTTP error, then the stop.
    QTest::newRow("status 404") << QByteArray() << 404
                                << QStringList { "Error: Not Found", stopped };
    QTest::newRow("not a version") << QByteArray("1.4 beta") << 200 << QStringList { stopped };
    // Two versions on two lines are not one version, though updaterFlow accepts a single trailing
    // line break.
    QTest::newRow("two lines") << QByteArray("1.4\n1.5\n") << 200 << QStringList { stopped };
    // Nothing is left once the CR LF is trimmed.
    QTest::newRow("only a line break") << QByteArray("\r\n") << 200 << QStringList { stopped };
}

void TestUpdates::updaterVersionRequestFails()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QStringList, messages);
    serve(UpdateServer::kUpdaterVersionPath, body, status);
    UpdatingEditor editor;
    QVERIFY(editor.putUpdater(QStringLiteral("1.3")));
    startWithNewerVersion(editor, trusted());
    editor.main().menuUpdateNow->trigger();
    QVERIFY(editor.waitForUpdate());
    // The update stops and the editor keeps running.
    QCOMPARE(editor.dialogs.messages(), messages);
    QVERIFY(editor.shell.starts.isEmpty());
    QCOMPARE(editor.shell.ended, 0);
    // Only the version page is requested: nothing is downloaded.
    QCOMPARE(requests(), QStringList { "/download/update/Brumo_Win_Updater_Version.php" });
}

void TestUpdates::refusedStart()
{
    serve(UpdateServer::kUpdaterVersionPath, "1.3");
    UpdatingEditor editor;
    QVERIFY(editor.putUpdater(QStringLiteral("1.3")));
    // Equal versions mean no download; the one start is refused, the launch message appears, and
    // the editor still ends.
    editor.shell.refuseStart = true;
    startWithNewerVersion(editor, trusted());
    editor.main().menuUpdateNow->trigger();
    QVERIFY(editor.waitForUpdate());
    QCOMPARE(editor.dialogs.messages(),
        QStringList { "Failed to launch updater. Please run as administrator." });
    QCOMPARE(editor.shell.starts.size(), 1);
    QCOMPARE(editor.shell.ended, 1);
}

void TestUpdates::packageUpdate_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // what the player is told ("" for the restart question)
    QTest::addColumn<QString>("record"); // the stand-ins' record: "" nothing ran
    const QString byHand = QStringLiteral(
        "Brumo Editor 1.17 was downloaded and its signature checked, but it was not installed "
        "(%1). To install it, run:\nsudo %2 install -y %3");
    // %1: the package file, %2: the stand-in apt-get.
    const QString installed = QStringLiteral("apt-get <install> <-y> <%1>\nbrumo-editor 1.17-1");
    // pkexec runs apt-get, so the record holds its line, the name and version from dpkg-deb, and
    // the pkexec line.
    const QString throughPkexec = installed + QStringLiteral("\npkexec <%2> <install> <-y> <%1>");
    QTest::newRow("installed through pkexec") << "pkexec" << "" << throughPkexec;
    // As administrator, apt-get runs without pkexec.
    QTest::newRow("installed, already root") << "root" << "" << installed;
    QTest::newRow("pkexec refused")
        << "pkexec refuses" << byHand.arg("administrator rights were not given")
        << "pkexec refused <%2> <install> <-y> <%1>";
    // No helper is set, which counts as pkexec not being installed, and nothing runs.
    QTest::newRow("no pkexec") << "no pkexec" << byHand.arg("pkexec is not installed") << "";
    // apt-get exits with 100 through pkexec, and the message names that code.
    QTest::newRow("apt-get fails")
        << "apt-get fails" << byHand.arg("apt-get ended with code 100") << throughPkexec;
    // Nothing runs; PORT is replaced by the server's port in packageUpdate.
    QTest::newRow("run from a build folder")
        << "build folder"
        << "Brumo Editor 1.17 is ready at https://127.0.0.1:PORT/download/update/linux/"
           "brumo-editor_1.17-1_amd64.deb\nThis editor runs from a build folder, not from its "
           "installed package, so it does not replace itself: install that package, or build "
           "the new version from its source."
        << "";
    const QString failed = QStringLiteral("Download failed: ");
    QTest::newRow("package changed after signing")
        << "tampered"
        << failed + "the signature does not match brumo-editor_1.17-1_amd64.deb: it is not the "
                    "file the maker signed"
        << "";
    QTest::newRow("no signature")
        << "unsigned"
        << failed + "no signature came with brumo-editor_1.17-1_amd64.deb (the server answered "
                    "404 Not Found)"
        << "";
    // The package is signed, so only its contents show the wrong program.
    QTest::newRow("signed, but another program")
        << "other program"
        << failed + "the package is not Brumo Editor 1.17 for this computer (it holds "
                    "brumo-other 1.17-1 for amd64)"
        << "";
    QTest::newRow("signed, but another version")
        << "other version"
        << failed + "the package is not Brumo Editor 1.17 for this computer (it holds "
                    "brumo-editor 1.18-1 for amd64)"
        << "";
    QTest::newRow("signed, but no package")
        << "not a package" << failed + "brumo-editor_1.17-1_amd64.deb is no package dpkg-deb can read"
        << "";
    // A name that climbs out of the package folder with .. stops the update.
    QTest::newRow("a name leading elsewhere")
        << "bad name" << "The update was stopped: the update server named no package" << "";
}

void TestUpdates::packageUpdate()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(QString, record);
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        QSKIP("Needs dpkg-deb");
    const QString name = QStringLiteral("brumo-editor_1.17-1_amd64.deb");
    const QString path = UpdateServer::kPackageFolder + QStringLiteral("linux/") + name;
    // Built and checked even for the rows that replace it, so a failing dpkg-deb shows here.
    QByteArray package = debianPackage(QStringLiteral("brumo-editor"), QStringLiteral("1.17-1"));
    QVERIFY(!package.isEmpty());
    if (setup == QLatin1String("other program"))
        package = debianPackage(QStringLiteral("brumo-other"), QStringLiteral("1.17-1"));
    else if (setup == QLatin1String("other version"))
        package = debianPackage(QStringLiteral("brumo-editor"), QStringLiteral("1.18-1"));
    else if (setup == QLatin1String("not a package"))
        package = QByteArray(50000, 'x');
    serve(UpdateServer::kPackageNamePath,
        setup == QLatin1String("bad name") ? "linux/../../Brumo_Win_Updater.exe" : "linux/" + name.toUtf8() + "\n");
    serve(path, package);
    // Without a .sig, the server answers 404 for the signature.
    if (setup != QLatin1String("unsigned"))
        sign(path);
    if (setup == QLatin1String("tampered")) {
        package[package.size() / 2] = char(package.at(package.size() / 2) ^ 1);
        serve(path, package);
    }

    UpdatingEditor editor;
    editor.shell.kind = setup == QLatin1String("build folder") ? Shell::UpdateKind::BuildFolder
                                                               : Shell::UpdateKind::Package;
    editor.shell.administrator = setup == QLatin1String("root");
    editor.shell.installer = editor.path("bin/apt-get");
    QVERIFY(writeFile(editor.shell.installer,
        aptGetScript(editor.record(), setup == QLatin1String("apt-get fails") ? 100 : 0), kExecutable));
    // Only these rows get a helper; in the others its path stays empty, which counts as pkexec not
    // being installed.
    if (setup.startsWith(QLatin1String("pkexec")) || setup == QLatin1String("apt-get fails")) {
        editor.shell.helper = editor.path("pkexec");
        QVERIFY(writeFile(editor.shell.helper,
            setup == QLatin1String("pkexec refuses") ? refusingPkexecScript(editor.record())
                                                     : pkexecScript(editor.record()),
            kExecutable));
    }
    startWithNewerVersion(editor, trusted()); // every question is answered Yes
    editor.main().menuUpdateNow->trigger();
    QVERIFY(editor.waitForUpdate());

    // Asked after the update, to learn where the package was downloaded.
    const QString file = editor.app->updates().packageUpdate().packageFile();
    const bool installed = message.isEmpty();
    if (installed) {
        QCOMPARE(editor.dialogs.messages(), QStringList());
        QCOMPARE(editor.dialogs.questions().last(),
            QStringLiteral("Brumo Editor 1.17 is installed. Restart the editor now?"));
        QCOMPARE(editor.shell.restarts, 1);
        // The downloaded package is gone with its folder.
        QVERIFY(!QFileInfo::exists(QFileInfo(file).path()));
    } else {
        if (message.contains(QLatin1String("%2")))
            message = message.arg(editor.shell.installer, file);
        message.replace(QStringLiteral("PORT"), QString::number(m_port));
        QCOMPARE(editor.dialogs.messages(), QStringList { message });
        QCOMPARE(editor.shell.restarts, 0);
    }
    QCOMPARE(editor.shell.ended, 0);
    QVERIFY(editor.shell.starts.isEmpty());
    // A package refused is not kept; one that could not be installed is, for the command.
    if (message.startsWith(QLatin1String("Download failed")))
        QVERIFY(!QFileInfo::exists(file));
    if (message.startsWith(QLatin1String("Brumo Editor 1.17 was downloaded")))
        QCOMPARE(readFile(file), package);
    QStringList expected
        = record.arg(file, editor.shell.installer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    expected.sort();
    QCOMPARE(editor.recordedStarts(expected.size()), expected);
}

void TestUpdates::installsARealPackage()
{
    // Installs a package for real: only as root, with a package made by scripts/package
    // (scripts/check-package runs this after installing that package).
    const QString original = qEnvironmentVariable("BRUMO_TEST_PACKAGE");
    if (original.isEmpty() || ::geteuid() != 0)
        QSKIP("Installs a package: run as root with BRUMO_TEST_PACKAGE naming brumo-editor's .deb");
    auto installedVersion = [] {
        QProcess query;
        // Prints only the installed version; empty when the package is not installed.
        query.start(QStringLiteral("dpkg-query"), { "-W", "-f=${Version}", "brumo-editor" });
        query.waitForFinished(30000);
        return QString::fromUtf8(query.readAllStandardOutput());
    };
    const QString before = installedVersion();
    QVERIFY(!before.isEmpty());

    // The same package, as version 1.17-1.
    QTemporaryDir work;
    QProcess unpack;
    // -R unpacks the control data along with the files, so the package can be rebuilt.
    unpack.start(QStringLiteral("dpkg-deb"), { "-R", original, work.filePath("root") });
    QVERIFY(unpack.waitForFinished(60000) && unpack.exitCode() == 0);
    const QString control = work.filePath(QStringLiteral("root/DEBIAN/control"));
    QByteArray fields = readFile(control);
    // Replaces the whole Version line, found by the pattern, with 1.17-1.
    fields.replace(QRegularExpression(QStringLiteral("\nVersion: [^\n]*")).match(QString::fromUtf8(fields)).captured(0).toUtf8(), "\nVersion: 1.17-1");
    QVERIFY(writeFile(control, fields));
    QProcess build;
    build.start(QStringLiteral("dpkg-deb"), { "--root-owner-group", "-b", work.filePath("root"), work.filePath("new.deb") });
    QVERIFY(build.waitForFinished(120000) && build.exitCode() == 0);
    const QByteArray newPackage = readFile(work.filePath(QStringLiteral("new.deb")));

    const QString name = QStringLiteral("brumo-editor_1.17-1_amd64.deb");
    const QString path = UpdateServer::kPackageFolder + QStringLiteral("linux/") + name;
    serve(UpdateServer::kPackageNamePath, "linux/" + name.toUtf8());
    QStringList shown;
    auto update = [&] {
        shown.clear();
        UpdatingEditor editor;
        editor.shell.kind = Shell::UpdateKind::Package;
        editor.shell.administrator = true;
        startWithNewerVersion(editor, trusted());
        // Yes to the update question, No to the restart question.
        editor.dialogs.queueAnswer(Dialogs::Answer::Yes);
        editor.dialogs.queueAnswer(Dialogs::Answer::No); // no restart
        editor.main().menuUpdateNow->trigger();
        QVERIFY(editor.waitForUpdate());
        shown = editor.dialogs.messages();
    };

    // A tampered package is refused and nothing changes.
    serve(path, newPackage);
    sign(path);
    QByteArray tampered = newPackage;
    // Flips a bit 100 bytes from the end, after the package was signed.
    tampered[tampered.size() - 100] = char(tampered.at(tampered.size() - 100) ^ 1);
    serve(path, tampered);
    update();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(QLatin1String("the signature does not match")), qPrintable(shown.first()));
    // The refused package leaves the installed version unchanged.
    QCOMPARE(installedVersion(), before);

    // The signed one is installed.
    serve(path, newPackage);
    update();
    QCOMPARE(shown, QStringList());
    const QString after = installedVersion();

    // The package that was there goes back.
    QProcess back;
    // Installs the original file again; --allow-downgrades allows going back from 1.17-1.
    back.start(QStringLiteral("apt-get"), { "install", "-y", "-qq", "--allow-downgrades", original });
    QVERIFY(back.waitForFinished(300000));
    // Compared only after the restore, so a failed check still leaves the original package
    // installed.
    QCOMPARE(after, QStringLiteral("1.17-1"));
    QCOMPARE(installedVersion(), before);
}

void TestUpdates::updaterRequestsLetTheWindowsRun()
{
    serve(UpdateServer::kUpdaterVersionPath, "1.3");
    // The 300 ms delay keeps the request open while the 10 ms timer runs.
    serveAlso(UpdateServer::kUpdaterVersionPath, QStringLiteral(".delay"), "300");
    UpdatingEditor editor;
    QVERIFY(editor.putUpdater(QStringLiteral("1.3")));
    startWithNewerVersion(editor, trusted());
    // While the request waits, timers fire and a second Update Now is the same update.
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        // The first tick triggers Update Now again while the first update is still waiting.
        if (++ticks == 1)
            editor.main().menuUpdateNow->trigger();
    });
    other.start(10);
    editor.main().menuUpdateNow->trigger();
    // Update Now only starts the request: the event loop is back while the server waits.
    QVERIFY(editor.launcher().running());
    QVERIFY(editor.waitForUpdate());
    QVERIFY(ticks > 1);
    // One question only: the second trigger does not start a second update.
    QCOMPARE(editor.dialogs.questions().size(), 1);
    QCOMPARE(editor.shell.starts.size(), 1);
    QCOMPARE(editor.shell.ended, 1);
}

namespace {

// The bytes of a download under way: those in the files this process has open in the program
// folder (the file being written may have no name there yet), the earlier download aside.
qint64 partialDownloadSize(const UpdatingEditor &editor)
{
    qint64 size = 0;
    const QDir folder(editor.path("bin"));
    // Each entry of /proc/self/fd is a link to what that descriptor has open; files under bin
    // other than the earlier download add their size.
    const QFileInfoList open
        = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System);
    for (const QFileInfo &descriptor : open) {
        const QString target = descriptor.symLinkTarget();
        if (target.startsWith(folder.path() + QLatin1Char('/')) && target != editor.download())
            size += descriptor.size();
    }
    return size;
}

// Waits until the download's progress window shows the first part of the trickling updater.
ScriptedDialogs::ScriptedProgress *waitForSlowDownload(UpdatingEditor &editor, qint64 first)
{
    ScriptedDialogs::ScriptedProgress *progress = nullptr;
    Wait::until(
        [&] {
            progress = editor.dialogs.openProgress();
            return progress && progress->done >= first;
        },
        30s);
    // Null on timeout, so callers check with QVERIFY.
    return progress && progress->done >= first ? progress : nullptr;
}

} // namespace

void TestUpdates::slowDownloadCanBeCancelled()
{
    serveSlowUpdater();
    UpdatingEditor editor;
    QVERIFY(editor.putUpdater(QStringLiteral("1.3")));
    const QByteArray oldDownload = "an earlier download";
    QVERIFY(writeFile(editor.download(), oldDownload));
    startWithNewerVersion(editor, trusted());
    editor.main().menuUpdateNow->trigger();

    ScriptedDialogs::ScriptedProgress *progress = waitForSlowDownload(editor, kSlowFirst);
    QVERIFY(progress);
    QCOMPARE(progress->text, QStringLiteral("Downloading the new updater..."));
    // The total is the length the server announced.
    QCOMPARE(progress->total, kSlowLength);
    // What came is on the disk already, not held in memory (a write buffer's worth aside).
    QVERIFY2(partialDownloadSize(editor) >= progress->done - 16384,
        qPrintable(QString::number(partialDownloadSize(editor))));

    // Cancelling mid-download stops the update with its own message.
    progress->cancel();
    QCOMPARE(editor.dialogs.messages(),
        QStringList { "The update was stopped: the download was cancelled" });
    checkDownloadEnded(editor, oldDownload);
}

void TestUpdates::closingEndsADownload()
{
    serveSlowUpdater();
    UpdatingEditor editor;
    QVERIFY(editor.putUpdater(QStringLiteral("1.3")));
    const QByteArray oldDownload = "an earlier download";
    QVERIFY(writeFile(editor.download(), oldDownload));
    startWithNewerVersion(editor, trusted());
    TformMain &main = editor.main();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    // Update Now, and a close of the main window once the download trickles.
    QTimer::singleShot(0, &main, [&main] { main.menuUpdateNow->trigger(); });
    QElapsedTimer sinceClose;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ScriptedDialogs::ScriptedProgress *progress = editor.dialogs.openProgress();
        // Closes once, at the first poll after the first part has arrived.
        if (!sinceClose.isValid() && progress && progress->done >= kSlowFirst) {
            main.close();
            sinceClose.start();
        }
    });
    poll.start(20);
    QTimer stuck;
    stuck.setSingleShot(true);
    // A 30-second guard: exec returns 1 and the QCOMPARE fails instead of hanging.
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(30000);
    // exec returning 0 means closing the window ended the application's loop.
    QCOMPARE(QCoreApplication::exec(), 0);
    poll.stop();
    QVERIFY(sinceClose.isValid());
    // The editor ends at once, quietly.
    QVERIFY2(sinceClose.elapsed() < 2000, qPrintable(QString::number(sinceClose.elapsed())));
    QVERIFY(editor.dialogs.messages().isEmpty());
    checkDownloadEnded(editor, oldDownload);
}

void TestUpdates::programVersion_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no such file
    QTest::addColumn<QString>("version");
    QTest::newRow("file version") << QByteArray("#!/bin/sh\necho 'Brumo Win Updater 1.3.0.0'\n")
                                  << "1.3";
    QTest::newRow("two-digit minor") << QByteArray("#!/bin/sh\necho v2.10\n") << "2.10";
    QTest::newRow("says no version") << QByteArray("#!/bin/sh\necho updater\n") << "";
    // A failing exit gives an empty version.
    QTest::newRow("fails") << QByteArray("#!/bin/sh\nexit 3\n") << "";
    QTest::newRow("missing") << QByteArray() << "";
}

void TestUpdates::programVersion()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, version);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    if (!script.isEmpty())
        QVERIFY(writeFile(program, script, kExecutable));
    RecordingShell shell;
    QCOMPARE(shell.programVersion(program), version);
}

void TestUpdates::startElevated_data()
{
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("helper");
    QTest::addColumn<bool>("started");
    QTest::newRow("directly") << true << false << true;
    QTest::newRow("through the helper") << true << true << true;
    QTest::newRow("not executable") << false << false << false;
    QTest::newRow("not executable, helper") << false << true << false;
}

void TestUpdates::startElevated()
{
    QFETCH(bool, executable);
    QFETCH(bool, helper);
    QFETCH(bool, started);
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("starts.log"));
    UpdateShell shell;
    const QString program = dir.filePath(QStringLiteral("my updater"));
    QVERIFY(writeFile(program, updaterScript(QStringLiteral("1.3"), record),
        executable ? kExecutable : QFile::ReadOwner | QFile::WriteOwner));
    if (helper) {
        shell.helper = dir.filePath(QStringLiteral("pkexec"));
        QVERIFY(writeFile(shell.helper, pkexecScript(record), kExecutable));
    }
    // A space and quotes inside the arguments must reach the program unchanged.
    const QStringList arguments { "/tmp/with space/a.exe", "b \"quoted\"" };
    // Shell::startElevated is called directly, past UpdateShell's override, so starts and
    // recordLines stay untouched.
    QCOMPARE(shell.Shell::startElevated(program, arguments), started);
    if (!started) {
        QVERIFY(!QFile::exists(record));
        return;
    }
    QStringList expected { QStringLiteral("updater </tmp/with space/a.exe> <b \"quoted\">") };
    if (helper)
        expected
            << QStringLiteral("pkexec <%1> </tmp/with space/a.exe> <b \"quoted\">").arg(program);
    QStringList lines;
    QVERIFY(Wait::until(
        [&] {
            lines = wholeLines(record);
            return lines.size() >= expected.size();
        },
        10s));
    lines.sort();
    expected.sort();
    QCOMPARE(lines, expected);
    // Every argument is wrapped in double quotes and joined with a space, the first one too though
    // it holds no space.
    QCOMPARE(Shell::windowsCommandLine(
                 { "C:\\Temp\\Brumo_Editor_Update.exe", "C:\\Program Files\\Brumo Editor.exe" }),
        QStringLiteral(
            "\"C:\\Temp\\Brumo_Editor_Update.exe\" \"C:\\Program Files\\Brumo Editor.exe\""));
}

// QTEST_MAIN creates a full application, which the window tests (exposure, close) need.
QTEST_MAIN(TestUpdates)
#include "tst_updates.moc"
