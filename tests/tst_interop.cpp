#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "firmware/FirmwareTexts.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "link/bridges/SerialPortBridge.h"
#include "sim/SimulatedPedal.h"
#include "support/EditorHarness.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// brumo-pedal-sim on a pseudo-terminal; its flash is written to a file when it ends.
struct PedalProgram {
    QProcess process;
    QString path;
    QString flashFile;

    bool start(const QStringList &arguments, const QString &flashOut)
    {
        const QString program = qEnvironmentVariable("BRUMO_PEDAL_SIM");
        flashFile = flashOut;
        process.start(program, arguments + QStringList { QStringLiteral("--flash-out"), flashOut });
        if (!process.waitForStarted() || !process.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        return path.startsWith(QLatin1String("/dev/"));
    }
    // Ends the simulator (its standard input closes) and returns its flash.
    QByteArray finish()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.terminate();
            process.waitForFinished(3000);
        }
        QFile file(flashFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// An interactive bash on a pseudo-terminal of its own, typed into as a user types: it has job
// control, and the terminal is the standard input of every job started with &.
class InteractiveShell {
public:
    explicit InteractiveShell(const QString &folder)
    {
        const QByteArray bash = QFile::encodeName(QStandardPaths::findExecutable("bash"));
        const QByteArray where = QFile::encodeName(folder);
        // Everything the child needs is made before the fork: after it, only exec.
        QList<QByteArray> environment;
        for (const QString &entry : QProcess::systemEnvironment()) {
            if (!entry.startsWith(QLatin1String("PS1="))
                && !entry.startsWith(QLatin1String("HISTFILE="))
                && !entry.startsWith(QLatin1String("TERM=")))
                environment.append(entry.toLocal8Bit());
        }
        environment << "PS1=shell$ "
                    << "HISTFILE=/dev/null"
                    << "TERM=dumb";
        std::vector<char *> envp;
        for (QByteArray &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // With line editing, as users have it: the terminal is read a byte at a time.
        char *argv[] = { const_cast<char *>("bash"), const_cast<char *>("--norc"),
            const_cast<char *>("--noprofile"), const_cast<char *>("-i"), nullptr };
        if (bash.isEmpty())
            return;
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            if (chdir(where.constData()) == 0)
                execve(bash.constData(), argv, envp.data());
            _exit(127);
        }
    }
    ~InteractiveShell()
    {
        // Closing the terminal hangs up the shell, which hangs up its jobs in turn.
        if (m_master >= 0)
            ::close(m_master);
        if (m_pid > 0) {
            int status = 0;
            for (int turn = 0; turn < 50 && waitpid(m_pid, &status, WNOHANG) == 0; ++turn)
                QThread::msleep(100);
            if (::kill(m_pid, 0) == 0) {
                ::kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        // A job that outlived its shell all the same.
        if (m_job > 0 && ::kill(m_job, 0) == 0)
            ::kill(m_job, SIGKILL);
    }
    bool started() const { return m_pid > 0 && m_master >= 0; }
    void type(const QString &line)
    {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        if (::write(m_master, bytes.constData(), size_t(bytes.size())) != bytes.size())
            qWarning("could not type %s", bytes.constData());
    }
    // Reads what the terminal shows until a line matches, past what earlier calls matched.
    QRegularExpressionMatch waitFor(const QString &pattern, std::chrono::milliseconds limit = 10s)
    {
        const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const QRegularExpressionMatch match
                = expression.match(QString::fromLocal8Bit(m_shown), m_matchedUpTo);
            if (match.hasMatch()) {
                m_matchedUpTo = match.capturedEnd();
                return match;
            }
            const qint64 left = limit.count() - timer.elapsed();
            pollfd fd { m_master, POLLIN, 0 };
            if (left <= 0 || poll(&fd, 1, int(left)) <= 0)
                return match;
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                return match;
            m_shown.append(buffer, n);
        }
    }
    // Starts a job with & and returns the first line it prints, the simulator's terminal.
    QString startJob(const QString &line)
    {
        type(line);
        const QRegularExpressionMatch job = waitFor(QStringLiteral("^\\[1\\] (\\d+)\\r?$"));
        m_job = job.captured(1).toInt();
        // The prompt may come first, on the same line.
        return waitFor(QStringLiteral("(/dev/pts/\\d+)\\r?$")).captured(1);
    }
    QString shown() const { return QString::fromLocal8Bit(m_shown); }

private:
    int m_master = -1;
    pid_t m_pid = -1;
    pid_t m_job = -1;
    QByteArray m_shown;
    qsizetype m_matchedUpTo = 0;
};

// The README's example lines that start with the text given, as a user would type them: without
// the indent and the comment.
QStringList readmeExamples(const QString &readme, const QString &start)
{
    QFile file(readme);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith(QLatin1String("    ") + start))
            lines.append(line.section(QLatin1Char('#'), 0, 0).trimmed());
    }
    return lines;
}

// A folder laid out as the top of the source tree is for the README's examples: the simulator
// under test as build/release/brumo-pedal-sim, and the carried resources.
bool layOutAsSourceTree(const QTemporaryDir &folder, const QString &sourceTree)
{
    return QDir(folder.path()).mkpath(QStringLiteral("build/release"))
        && QFile::link(qEnvironmentVariable("BRUMO_PEDAL_SIM"),
            folder.filePath(QStringLiteral("build/release/brumo-pedal-sim")))
        && QFile::link(sourceTree + QStringLiteral("/resources"),
            folder.filePath(QStringLiteral("resources")));
}

} // namespace

class TestInterop : public QObject {
    Q_OBJECT

private slots:
    void init();
    void stm32flashWritesVerifiesAndStarts();
    void editorUpgradesOverAPseudoTerminal();
    void readmeFlashExampleInAnInteractiveShell();
    void readmeLinkExampleInAnInteractiveShell();
};

void TestInterop::init()
{
    if (qEnvironmentVariableIsEmpty("BRUMO_PEDAL_SIM"))
        QSKIP("Set BRUMO_PEDAL_SIM to the brumo-pedal-sim program to run this test");
}

void TestInterop::stm32flashWritesVerifiesAndStarts()
{
    const QString stm32flash = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
    if (stm32flash.isEmpty())
        QSKIP("stm32flash is not installed; scripts/setup installs Debian's package");
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("firmware12.bin"));
    const QByteArray firmware = SimulatedPedal::carriedFirmware(12);
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(firmware);
    }
    PedalProgram pedal;
    // Started in its bootloader holding firmware 9, so the write is seen to replace it.
    QVERIFY(pedal.start(
        { QStringLiteral("--bootloader"), QStringLiteral("--firmware"), QStringLiteral("9") },
        folder.filePath(QStringLiteral("flash.bin"))));
    QProcess flasher;
    // A pseudo-terminal carries no parity, so stm32flash is told to use none.
    flasher.start(stm32flash,
        { QStringLiteral("-b"), QStringLiteral("115200"), QStringLiteral("-m"),
            QStringLiteral("8n1"), QStringLiteral("-w"), image, QStringLiteral("-v"),
            QStringLiteral("-g"), QStringLiteral("0x08000000"), pedal.path });
    QVERIFY(flasher.waitForFinished(60000));
    const QByteArray said = flasher.readAllStandardOutput() + flasher.readAllStandardError();
    QVERIFY2(flasher.exitCode() == 0, said.constData());
    QVERIFY(said.contains("Device ID    : 0x0410"));
    QVERIFY(said.contains("Starting execution at address 0x08000000... done."));
    const QByteArray flash = pedal.finish();
    QCOMPARE(flash.size(), 128 * 1024);
    QCOMPARE(flash.left(firmware.size()), firmware);
    // The rest of the last page it erased stays erased.
    const int pageEnd = (firmware.size() + 1023) / 1024 * 1024;
    QCOMPARE(flash.mid(firmware.size(), pageEnd - firmware.size()),
        QByteArray(pageEnd - firmware.size(), char(0xFF)));
}

void TestInterop::editorUpgradesOverAPseudoTerminal()
{
    QTemporaryDir folder;
    PedalProgram pedal;
    QVERIFY(pedal.start({ QStringLiteral("--firmware"), QStringLiteral("9") },
        folder.filePath(QStringLiteral("flash.bin"))));
    {
        EditorHarness editor;
        SerialPortBridge ports({ pedal.path });
        editor.start({ &ports });
        TformMain &main = editor.main();
        main.menuConnect->trigger();
        QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 9"));
        editor.dialogs.clear();
        main.menuFirmwareUpgradeMode->trigger();
        QVERIFY2(editor.dialogs.messages() == QStringList { FirmwareTexts::kConnectSucceeded },
            qPrintable(editor.dialogs.messages().join(QLatin1Char('|'))));
        // The pseudo-terminal refuses even parity; the line goes on without it, said once.
        const QString noParity
            = QString::fromLatin1(SerialPortBridge::kNoParityNotice).section(QLatin1Char(' '), 1);
        QCOMPARE(editor.log().filter(noParity).size(), 1);
        main.menuStartFirmwareUpgrade->trigger();
        editor.app->firmwareWindow().btnUpgradeFirmware->click();
        QVERIFY2(editor.dialogs.messages().contains(FirmwareTexts::kComplete),
            qPrintable(editor.dialogs.messages().join(QLatin1Char('|'))));
        QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
        QCOMPARE(editor.log().filter(noParity).size(), 1);
        main.menuDisconnect->trigger();
    }
    const QByteArray firmware = SimulatedPedal::carriedFirmware(12);
    QCOMPARE(pedal.finish().left(firmware.size()), firmware);
}

void TestInterop::readmeFlashExampleInAnInteractiveShell()
{
    const QString readme = QFINDTESTDATA("../README.md");
    if (readme.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("stm32flash")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("Needs the source tree's README.md, bash and stm32flash");
    const QString sourceTree = QFileInfo(readme).absolutePath();
    const QStringList simulator = readmeExamples(readme, "build/release/brumo-pedal-sim --boot");
    const QStringList flasher = readmeExamples(readme, "stm32flash ");
    const QStringList stop = readmeExamples(readme, "kill %1");
    QCOMPARE(simulator.size(), 1);
    QCOMPARE(flasher.size(), 1);
    QCOMPARE(stop.size(), 1);
    QVERIFY(simulator[0].contains(QLatin1String("--flash-out flash.bin")));
    QTemporaryDir folder;
    QVERIFY(layOutAsSourceTree(folder, sourceTree));

    InteractiveShell shell(folder.path());
    QVERIFY(shell.started());
    QVERIFY(shell.waitFor(QStringLiteral("shell\\$ ")).hasMatch());
    const QString path = shell.startJob(simulator[0]);
    QVERIFY2(!path.isEmpty(), qPrintable(shell.shown()));
    // The user types on while the simulator runs in the background.
    shell.type(QString(flasher[0]).replace(QLatin1String("/dev/pts/5"), path)
        + QStringLiteral("; echo \"stm32flash said $?\""));
    const QRegularExpressionMatch flashed
        = shell.waitFor(QStringLiteral("stm32flash said (\\d+)"), 50s);
    QVERIFY2(flashed.captured(1) == QLatin1String("0"), qPrintable(shell.shown()));
    shell.type(stop[0] + QStringLiteral("; wait; echo \"simulator gone\""));
    QVERIFY2(
        shell.waitFor(QStringLiteral("^simulator gone")).hasMatch(), qPrintable(shell.shown()));

    QFile image(sourceTree + QStringLiteral("/resources/firmware/FIRMWARE_12"));
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray firmware = image.readAll();
    QFile flash(folder.filePath(QStringLiteral("flash.bin")));
    QVERIFY2(flash.open(QIODevice::ReadOnly), qPrintable(shell.shown()));
    const QByteArray written = flash.readAll();
    QCOMPARE(written.size(), 128 * 1024);
    QVERIFY(written.left(firmware.size()) == firmware);
}

void TestInterop::readmeLinkExampleInAnInteractiveShell()
{
    const QString readme = QFINDTESTDATA("../README.md");
    if (readme.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("Needs the source tree's README.md and bash");
    const QStringList simulator = readmeExamples(readme, "build/release/brumo-pedal-sim &");
    QCOMPARE(simulator.size(), 1);
    QTemporaryDir folder;
    QVERIFY(layOutAsSourceTree(folder, QFileInfo(readme).absolutePath()));

    InteractiveShell shell(folder.path());
    QVERIFY(shell.started());
    QVERIFY(shell.waitFor(QStringLiteral("shell\\$ ")).hasMatch());
    const QString path = shell.startJob(simulator[0]);
    QVERIFY2(!path.isEmpty(), qPrintable(shell.shown()));
    // Whatever is typed next is the shell's: the simulator in the background leaves it alone.
    shell.type(QStringLiteral("echo \"The pedal is at %1\"").arg(path));
    QVERIFY(shell.waitFor(QStringLiteral("^shell\\$ ")).hasMatch());
    {
        EditorHarness editor;
        SerialPortBridge ports({ path });
        editor.start({ &ports });
        TformMain &main = editor.main();
        main.menuConnect->trigger();
        QVERIFY2(editor.dialogs.messages().isEmpty(),
            qPrintable(editor.dialogs.messages().join('|') + shell.shown()));
        QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
        main.menuDisconnect->trigger();
    }
    shell.type(QStringLiteral("jobs; kill -INT %1; wait; echo \"simulator gone\""));
    QVERIFY2(shell.waitFor(QStringLiteral("^\\[1\\]\\+ +Running")).hasMatch(),
        qPrintable(shell.shown()));
    QVERIFY2(
        shell.waitFor(QStringLiteral("^simulator gone")).hasMatch(), qPrintable(shell.shown()));
}

QTEST_MAIN(TestInterop)
#include "tst_interop.moc"
