// Memory while the editor downloads, over HTTPS from a server on 127.0.0.1 (Python's
// http.server with a certificate made by openssl for the run):
//  - idle_rss_mb: the editor's resident memory once started and idle;
//  - download_peak_rss_mb: its peak resident memory while Update Now downloads a signed
//    updater of 64 MB (the kernel's high-water mark, reset once the editor is idle);
//  - download_rss_ratio: the one over the other.
// With --smoke the file is 4 MB.

#include "BenchSupport.h"

#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Wait.h"
#include "update/SoftwareUpdates.h"
#include "update/UpdateServer.h"
#include "update/UpdaterLauncher.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Serves the files of a folder over HTTPS, each with its length; prints its port first.
const char kServer[] = R"PY(
import http.server, os, ssl, sys
root, cert, key = sys.argv[1:4]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *args):
        pass
    def do_GET(self):
        name = os.path.join(root, self.path.strip('/').replace('/', '_'))
        if not os.path.isfile(name):
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        self.send_response(200)
        self.send_header('Content-Length', str(os.path.getsize(name)))
        self.end_headers()
        with open(name, 'rb') as f:
            while True:
                block = f.read(1 << 16)
                if not block:
                    break
                self.wfile.write(block)
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// A desktop whose folders are in a scratch folder, where nothing is started or ended.
class DownloadShell : public bench::BenchShell {
public:
    // Scratch folder that stands for the temp folder, the current folder and the program's own
    // folder; the downloaded updater is looked for here once the update ends.
    QString folder;
    QString tempFolder() const override { return folder; }
    QString currentFolder() const override { return folder; }
    QString programFilePath() const override { return folder + QStringLiteral("/brumo-editor"); }
    // Starting the updater reports success without starting anything, and ending the editor does
    // nothing, so the process stays alive after the download and its memory figures can still be
    // read.
    bool startElevated(const QString &, const QStringList &) override { return true; }
    void endEditor() override { }
    UpdateKind updateKind() const override { return UpdateKind::UpdaterProgram; }
};

// Runs a helper program for up to 60 s; a timeout or a non-zero exit code prints its error output
// and gives false, and only a successful run fills output with its standard output.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_download: %s failed: %s\n", qPrintable(program),
            process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = bench::isSmokeRun(argc, argv);
    bench::preferOffscreen();
    QApplication application(argc, argv);

    const QString signer = QStringLiteral(BRUMO_SOURCE_DIR "/tools/sign-release");
    QTemporaryDir work;
    const QDir dir(work.path());
    dir.mkpath(QStringLiteral("files"));
    dir.mkpath(QStringLiteral("home"));
    dir.mkpath(QStringLiteral("bin"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString releaseKey = dir.filePath(QStringLiteral("release.pem"));
    QByteArray publicKey;
    if (!run(QStringLiteral("openssl"),
            { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1" })
        || !run(signer, { "--new-key", releaseKey }, &publicKey))
        return 1;

    // The updater: 64 MB that do not compress, and its signature.
    const qint64 size = (smoke ? 4 : 64) * 1024 * 1024;
    // The server turns '/' in the request path into '_', so this file answers a GET for
    // /download/update/Brumo_Win_Updater.exe.
    const QString updater
        = dir.filePath(QStringLiteral("files/download_update_Brumo_Win_Updater.exe"));
    {
        QFile file(updater);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // Fills 1 MB blocks with a xorshift sequence from a fixed seed so the bytes do not
        // compress; the size is a whole number of blocks, e.g. 64 MB is 64 writes.
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (qint64 written = 0; written < size; written += block.size()) {
            for (char &c : block) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                c = char(x);
            }
            if (file.write(block) != block.size())
                return 1;
        }
    }
    if (!run(signer, { releaseKey, updater, UpdaterLauncher::kUpdaterFile }))
        return 1;
    QFile version(dir.filePath(QStringLiteral("files/download_update_Brumo_Win_Updater_Version.php")));
    // Served at .../Brumo_Win_Updater_Version.php; a short write counts as failure, since all
    // three bytes of "1.4" must land.
    if (!version.open(QIODevice::WriteOnly) || version.write("1.4") != 3)
        return 1;
    version.close();

    const QString script = dir.filePath(QStringLiteral("server.py"));
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(kServer) < 0)
        return 1;
    scriptFile.close();
    QProcess server;
    server.start(QStringLiteral("python3"), { script, dir.filePath(QStringLiteral("files")), cert, key });
    // The script binds port 0, so the system picks the port and the script prints it as its first
    // line; wait up to 20 s for that line.
    if (!server.waitForStarted(10000) || !Wait::until([&] { return server.canReadLine(); }, 20s))
        return 1;
    const int port = server.readLine().trimmed().toInt();

    DownloadShell shell;
    shell.documents = dir.filePath(QStringLiteral("home"));
    shell.folder = dir.filePath(QStringLiteral("bin"));
    ScriptedDialogs dialogs;
    EditorApp::Options options;
    options.dialogs = &dialogs;
    options.shell = &shell;
    options.updates.server = QStringLiteral("https://127.0.0.1:%1").arg(port);
    // The run's own certificate is trusted on top of the usual ones, and the release key is the
    // second space-separated field of the signer's output, decoded from base64.
    options.updates.extraTrustedCertificates = QSslCertificate::fromPath(cert);
    options.updates.releaseKeys = { QByteArray::fromBase64(publicKey.trimmed().split(' ').value(1)) };
    EditorApp editor(options);
    TformMain &main = editor.mainWindow();
    main.show();
    // Stops the periodic version check so it does not fire on its own during the idle measurement.
    main.TimerCheckWebVersion.stop();
    // Idle: started, shown, events settled.
    Wait::until([] { return false; }, 1s);
    // Current resident memory after a second of events running with nothing to do.
    const double idle = bench::statusMb("VmRSS");

    // The high-water mark starts again from here.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the kernel's VmHWM to the present resident size; if that
    // fails the peak still counts from start-up, and only a warning is printed.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "bench_download: the peak could not be reset\n");
    clear.close();
    // An action that is disabled does nothing when triggered, so it is enabled first.
    main.menuUpdateNow->setEnabled(true);
    main.menuUpdateNow->trigger();
    // Up to five minutes for the update to stop running; on timeout ended is false and the run
    // fails below.
    const bool ended
        = Wait::until([&] { return !editor.updates().updating(); }, std::chrono::minutes(5));
    // The peak is read before the server is stopped, so only the download's own memory use is
    // counted.
    const double peak = bench::peakRssMb();
    server.kill();
    server.waitForFinished(5000);
    // Success means the downloaded file exists in the scratch program folder, not just that
    // updating stopped.
    const QByteArray downloaded
        = QFile(QDir(shell.folder).filePath(UpdaterLauncher::kDownloadFile)).exists()
        ? QByteArray("yes") : QByteArray("no");
    // On failure the scripted dialogs' messages, joined with '|', show what the editor reported.
    if (!ended || downloaded != "yes") {
        std::fprintf(stderr, "bench_download: the download did not complete (%s)\n",
            qPrintable(dialogs.messages().join(QLatin1Char('|'))));
        return 1;
    }
    std::printf("idle_rss_mb %.1f MB\n", idle);
    std::printf("download_peak_rss_mb %.1f MB\n", peak);
    std::printf("download_rss_ratio %.2f ratio\n", peak / idle);
    return 0;
}
