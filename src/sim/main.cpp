// brumo-pedal-sim: serves the simulated pedal on a pseudo-terminal, so that the editor's
// serial-port backend (started with --port PATH) and outside tools can talk to it as to a real
// bridge. Prints the terminal's path on the first line of standard output. Ends on SIGINT,
// SIGTERM or SIGHUP, or when a pipe on standard input closes, writing --flash-out either way.

#include "BuildInfo.h"
#include "sim/SimulatedPedal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Options {
    int firmware = SimulatedPedal::kDefaultFirmware;
    int algorithm = SimulatedPedal::kDefaultAlgorithm;
    bool bootloader = false;
    bool watchStdin = true;
    PedalFaults faults;
    QString flashOut;
    QString flashIn;
    QString commandLog;
    bool lineTiming = false;
    qint64 latencyTimerMs = 1;
};

// The real line's pace, for measurements through a pseudo-terminal (which has none): each byte
// from the client is heard when it would have crossed the line, and every answer leaves after
// the turn-around and the part's own working time, then takes its bytes' time on the line.
class LinePace {
public:
    static constexpr qint64 kBaud = 115200;
    // The turn-around before each answer: the bridge's latency timer (--latency-timer).
    qint64 turnaroundNs = 1'000'000;

    static qint64 nowNs()
    {
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    // Bits a byte takes: 8N1 for the pedal's protocol, 8E1 in its bootloader.
    static qint64 byteNs(const SimulatedPedal &pedal)
    {
        const int bits = pedal.mode() == SimulatedPedal::Mode::Bootloader ? 11 : 10;
        return bits * 1'000'000'000LL / kBaud;
    }
    void receive(SimulatedPedal &pedal, const QByteArray &bytes)
    {
        const qint64 now = nowNs();
        for (const char byte : bytes) {
            const qint64 heard = std::max(now, m_inFree) + byteNs(pedal);
            m_inFree = heard;
            pedal.receive(QByteArray(1, byte));
            for (const SimulatedPedal::Segment &segment : pedal.takeOutgoingSegments()) {
                const qint64 start = std::max(
                    heard + turnaroundNs + segment.workNs + qint64(segment.delayMs) * 1'000'000,
                    m_outFree);
                m_outFree = start + segment.bytes.size() * byteNs(pedal);
                m_due.push_back({ m_outFree, segment.bytes });
            }
        }
    }
    // Moves what is due into unsent; returns the nanoseconds until the next is due, or -1.
    qint64 release(QByteArray &unsent)
    {
        const qint64 now = nowNs();
        while (!m_due.empty() && m_due.front().first <= now) {
            unsent.append(m_due.front().second);
            m_due.pop_front();
        }
        return m_due.empty() ? -1 : m_due.front().first - now;
    }

private:
    qint64 m_inFree = 0;
    qint64 m_outFree = 0;
    std::deque<std::pair<qint64, QByteArray>> m_due;
};

// "STEP:KIND[:SKIP[:TIMES]]", for example "data:nack:7:1": the bootloader refuses the eighth
// chunk once.
bool parseBootloaderFault(const QString &text, BootloaderFault &fault)
{
    using Step = BootloaderFault::Step;
    using Kind = BootloaderFault::Kind;
    static const QHash<QString, Step> steps
        = { { "sync", Step::Sync }, { "command", Step::Command }, { "erase", Step::EraseRequest },
              { "address", Step::WriteAddress }, { "data", Step::WriteData },
              { "read", Step::ReadAddress }, { "go", Step::GoAddress } };
    static const QHash<QString, Kind> kinds = { { "nack", Kind::Nack },
        { "silence", Kind::Silence }, { "garbage", Kind::Garbage }, { "corrupt", Kind::Corrupt } };
    const QStringList parts = text.split(':');
    if (parts.size() < 2 || parts.size() > 4 || !steps.contains(parts[0])
        || !kinds.contains(parts[1]))
        return false;
    fault.step = steps.value(parts[0]);
    fault.kind = kinds.value(parts[1]);
    bool ok = true;
    fault.skip = parts.size() > 2 ? parts[2].toInt(&ok) : 0;
    if (ok && parts.size() > 3)
        fault.times = parts[3].toInt(&ok);
    return ok && fault.skip >= 0;
}

// Empty when the option is absent or good; otherwise what is wrong with it.
QString readNumber(const QCommandLineParser &parser, const QString &name, qint64 min, qint64 &out)
{
    if (!parser.isSet(name))
        return {};
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < min)
        return QStringLiteral("--%1 needs a whole number of at least %2").arg(name).arg(min);
    out = value;
    return {};
}

constexpr int kUsageError = 2;

// Qt's help names the program by the path it was started with; ours names it as it is typed.
QString helpText(const QCommandLineParser &parser)
{
    const QString text = parser.helpText();
    return QStringLiteral("Usage: brumo-pedal-sim [options]") + text.mid(text.indexOf('\n'));
}

// Returns true to go on serving; otherwise exitCode says how the program ends.
bool parseOptions(const QStringList &arguments, Options &options, int &exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Serves a simulated Brumo MK3 pedal on a pseudo-terminal and prints its path on the "
        "first line. Runs until interrupted (Ctrl+C), killed, hung up, or until standard input "
        "closes when it is a pipe or socket; a terminal on standard input is left alone.");
    // Not addHelpOption(): its --help-all lists Qt's options, which a program without a
    // window has no use for.
    parser.addOption({ { "h", "help" }, "Displays this help." });
    parser.addVersionOption();
    parser.addOptions({
        { "firmware", "Firmware version the pedal holds (default 12).", "N" },
        { "algorithm", "Algorithm version the pedal holds (default 13).", "N" },
        { "bootloader", "Start in the bootloader, as when SHIFT is held while plugging in." },
        { "silent", "Take every command but never answer." },
        { "cut-reply", "Cut every reply after N bytes.", "N" },
        { "drop-after", "Leave the bus (close the terminal) after N received bytes.", "N" },
        { "garbage", "Answer with noise of the right length." },
        { "nack", "Bootloader answers NACK instead of ACK." },
        { "bootloader-fault",
            "Bootloader misbehaves at one step: STEP:KIND[:SKIP[:TIMES]], STEP one of sync, "
            "command, erase, address, data, read, go; KIND one of nack, silence, garbage, "
            "corrupt; SKIP occurrences pass first; TIMES faults (negative: all).",
            "FAULT" },
        { "flash-out", "Write the bootloader's 128 KB of flash to FILE on exit.", "FILE" },
        { "flash-in",
            "Start with FILE's 128 KB as the flash, as --flash-out wrote it (a part that lost "
            "power in the middle of an upgrade keeps what was written).",
            "FILE" },
        { "command-log",
            "Write every command the pedal took to FILE on exit, one a line in hexadecimal, "
            "then the bytes its bootloader received on a line starting \"bootloader \".",
            "FILE" },
        { "line-timing",
            "Answer at the real line's pace: 115,200 baud, 10 bits a byte (11 in the "
            "bootloader), 1 ms turn-around, the bootloader's programming and erase times." },
        { "latency-timer",
            "With --line-timing, hold each answer MS milliseconds before it goes out, as an "
            "FTDI bridge's latency timer does (1 when not given; the chip starts at 16).",
            "MS" },
        { "report-firmware", "Report firmware N in the status whatever is held.", "N" },
        { "report-algorithm", "Report algorithm N in the status whatever is held.", "N" },
        { "ignore-stdin", "Keep serving when standard input closes." },
    });
    const auto usageError = [&](const QString &message) {
        std::fprintf(
            stderr, "brumo-pedal-sim: %s\n\n%s", qPrintable(message), qPrintable(helpText(parser)));
        exitCode = kUsageError;
        return false;
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(helpText(parser)), stdout);
        exitCode = 0;
        return false;
    }
    if (parser.isSet("version")) {
        std::printf("brumo-pedal-sim %s\n", qPrintable(QCoreApplication::applicationVersion()));
        exitCode = 0;
        return false;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    qint64 firmware = options.firmware;
    qint64 algorithm = options.algorithm;
    qint64 reportFirmware = -1;
    qint64 reportAlgorithm = -1;
    qint64 cut = -1;
    qint64 drop = -1;
    qint64 latency = options.latencyTimerMs;
    for (const QString &wrong : { readNumber(parser, "firmware", 0, firmware),
             readNumber(parser, "algorithm", 0, algorithm), readNumber(parser, "cut-reply", 0, cut),
             readNumber(parser, "drop-after", 1, drop),
             readNumber(parser, "report-firmware", 0, reportFirmware),
             readNumber(parser, "report-algorithm", 0, reportAlgorithm),
             readNumber(parser, "latency-timer", 1, latency) }) {
        if (!wrong.isEmpty())
            return usageError(wrong);
    }
    options.firmware = int(firmware);
    options.algorithm = int(algorithm);
    options.bootloader = parser.isSet("bootloader");
    options.watchStdin = !parser.isSet("ignore-stdin");
    options.faults.silent = parser.isSet("silent");
    options.faults.garbage = parser.isSet("garbage");
    options.faults.nack = parser.isSet("nack");
    options.faults.cutReplyAfter = cut;
    options.faults.dropOffAfter = drop;
    options.faults.firmwareOverride = int(reportFirmware);
    options.faults.algorithmOverride = int(reportAlgorithm);
    options.flashOut = parser.value("flash-out");
    options.flashIn = parser.value("flash-in");
    options.commandLog = parser.value("command-log");
    options.lineTiming = parser.isSet("line-timing");
    if (latency > 255)
        return usageError(QStringLiteral("--latency-timer takes 1 to 255 milliseconds"));
    options.latencyTimerMs = latency;
    if (parser.isSet("bootloader-fault")
        && !parseBootloaderFault(parser.value("bootloader-fault"), options.faults.bootloader))
        return usageError(QStringLiteral("--bootloader-fault needs STEP:KIND[:SKIP[:TIMES]]"));
    return true;
}

// Opens the pseudo-terminal pair in raw mode. The slave stays open here too, so the master
// does not see a hang-up between clients.
bool openTerminal(int &master, int &slave, QByteArray &path)
{
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return false;
    const char *name = ptsname(master);
    if (!name)
        return false;
    path = name;
    slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0)
        return false;
    termios settings {};
    if (tcgetattr(slave, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    if (tcsetattr(slave, TCSANOW, &settings) != 0)
        return false;
    return fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) == 0;
}

// Only a pipe or socket on standard input can tell us the caller went away; /dev/null or a
// file would end the program at once. A terminal is the user's: a job started with & that
// reads it is stopped (SIGTTIN) as soon as anything is typed.
bool stdinCanClose()
{
    struct stat info { };
    if (fstat(STDIN_FILENO, &info) != 0)
        return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

// The signals that end the program, taken as readable events on a descriptor rather than in a
// handler, so that ending (writing the flash) happens in the loop like everything else.
const int kEndingSignals[] = { SIGINT, SIGTERM, SIGHUP };

int watchEndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kEndingSignals)
        sigaddset(&set, number);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return -1;
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Ends the program as the signal asked, so whoever sent it sees that it worked.
[[noreturn]] void endBy(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace

int main(int argc, char *argv[])
{
    // First of all: any thread started later keeps the signals blocked too, and whoever reads
    // the terminal's path may signal at once.
    const int signalFd = watchEndingSignals();
    if (signalFd < 0) {
        std::perror("brumo-pedal-sim: cannot watch for signals");
        return 1;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brumo-pedal-sim");
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2").arg(kEditorVersionMajor).arg(kEditorVersionMinor));
    Options options;
    if (int exitCode = 0; !parseOptions(app.arguments(), options, exitCode))
        return exitCode;

    SimulatedPedal pedal;
    pedal.setFirmwareVersion(options.firmware);
    pedal.setAlgorithmVersion(options.algorithm);
    pedal.setFaults(options.faults);
    if (!options.flashIn.isEmpty()) {
        QFile in(options.flashIn);
        if (!in.open(QIODevice::ReadOnly)
            || !pedal.bootloader().loadFlash(in.read(SimulatedBootloader::kFlashSize + 1))) {
            std::fprintf(stderr, "brumo-pedal-sim: %s holds no 128 KB flash image\n",
                qPrintable(options.flashIn));
            return 1;
        }
    }
    if (options.bootloader)
        pedal.enterBootloader();

    int master = -1;
    int slave = -1;
    QByteArray path;
    if (!openTerminal(master, slave, path)) {
        std::perror("brumo-pedal-sim: cannot open a pseudo-terminal");
        return 1;
    }
    std::printf("%s\n", path.constData());
    std::fflush(stdout);

    // The flash as an outside client left it, and what the pedal was sent, for whoever
    // started the simulator to compare.
    const auto saveFlash = [&] {
        if (!options.commandLog.isEmpty()) {
            QFile out(options.commandLog);
            if (out.open(QIODevice::WriteOnly)) {
                for (const QByteArray &command : pedal.commandLog())
                    out.write(command.toHex().toUpper() + '\n');
                out.write("bootloader " + pedal.bootloaderBytes().toHex().toUpper() + '\n');
            }
        }
        if (options.flashOut.isEmpty())
            return;
        QFile out(options.flashOut);
        if (out.open(QIODevice::WriteOnly))
            out.write(pedal.bootloader().flash());
    };
    const bool watchStdin = options.watchStdin && stdinCanClose();
    QByteArray unsent;
    LinePace pace;
    pace.turnaroundNs = options.latencyTimerMs * 1'000'000;
    char buffer[4096];
    for (;;) {
        const qint64 untilDue = options.lineTiming ? pace.release(unsent) : -1;
        pollfd fds[3] = {
            { master, short(POLLIN | (unsent.isEmpty() ? 0 : POLLOUT)), 0 },
            { signalFd, POLLIN, 0 },
            { STDIN_FILENO, POLLIN, 0 },
        };
        timespec wait { untilDue / 1'000'000'000, untilDue % 1'000'000'000 };
        // Blocks until something happens or an answer is due: an idle simulator uses no
        // processor time.
        if (ppoll(fds, watchStdin ? 3 : 2, untilDue >= 0 ? &wait : nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("brumo-pedal-sim: poll");
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo received {};
            if (::read(signalFd, &received, sizeof received) == ssize_t(sizeof received)) {
                saveFlash();
                endBy(int(received.ssi_signo));
            }
        }
        if (watchStdin && (fds[2].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                saveFlash();
                return 0;
            }
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0 && options.lineTiming) {
                pace.receive(pedal, QByteArray(buffer, n));
            } else if (n > 0) {
                pedal.receive(QByteArray(buffer, n));
                unsent.append(pedal.takeOutgoing());
            }
            if (!pedal.isOnBus()) {
                // Closing the master hangs up every client, the nearest thing to a pulled cable.
                std::fprintf(stderr, "brumo-pedal-sim: left the bus after %lld bytes\n",
                    static_cast<long long>(pedal.receivedBytes()));
                ::close(master);
                ::close(slave);
                saveFlash();
                return 0;
            }
        }
        if (!unsent.isEmpty()) {
            const ssize_t n = ::write(master, unsent.constData(), size_t(unsent.size()));
            if (n > 0)
                unsent.remove(0, n);
        }
    }
}
