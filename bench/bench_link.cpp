// Processor use of the link while nothing happens, as process CPU time over wall time:
//  - silent_wait_cpu_pct: the message exchange waiting out its whole limit for a reply from a
//    pedal that never answers (5 s, 0.5 s with --smoke);
//  - linked_idle_cpu_pct: the whole editor linked to the simulated pedal at the line's real
//    timing, its main window shown, the periodic read ticking every 50 ms and nothing else
//    going on (5 s, 0.5 s with --smoke).
// Each is measured three times (once with --smoke) and the median printed; details, with the
// voluntary context switches per second that show how often the process wakes, go to stderr.

#include "BenchSupport.h"

#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "log/ConsoleLog.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

using bench::BenchShell;
using bench::clockNs;

constexpr std::chrono::milliseconds kWindow = 5000ms;
constexpr std::chrono::milliseconds kSmokeWindow = 500ms;
constexpr int kRuns = 3;
constexpr int kSmokeRuns = 1;

struct Usage {
    double cpuPct = 0;
    double wallMs = 0;
    double wakeupsPerSecond = 0; // voluntary context switches
};

// Runs work() and measures the processor time the whole process spent in it.
Usage measure(const std::function<void()> &work)
{
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const qint64 cpu0 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
    const qint64 wall0 = clockNs(CLOCK_MONOTONIC);
    work();
    const qint64 cpu1 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
    const qint64 wall1 = clockNs(CLOCK_MONOTONIC);
    rusage after {};
    getrusage(RUSAGE_SELF, &after);

    Usage usage;
    const double wallNs = double(wall1 - wall0);
    usage.wallMs = wallNs / 1e6;
    usage.cpuPct = 100.0 * double(cpu1 - cpu0) / wallNs;
    usage.wakeupsPerSecond = (after.ru_nvcsw - before.ru_nvcsw) / (wallNs / 1e9);
    return usage;
}

double report(const char *name, const std::vector<Usage> &runs)
{
    std::vector<double> pct;
    for (const Usage &u : runs) {
        pct.push_back(u.cpuPct);
        std::fprintf(stderr, "%s: %.2f %% over %.0f ms, %.0f wake-ups/s\n", name, u.cpuPct,
            u.wallMs, u.wakeupsPerSecond);
    }
    std::sort(pct.begin(), pct.end());
    return pct[pct.size() / 2];
}

// The exchange over a silent pedal: the status request goes out, then the decoded read waits
// its whole limit.
bool silentWait(std::chrono::milliseconds window, int runs)
{
    MemoryLog log;
    ScriptedDialogs dialogs;
    SimulatedBridge bridge;
    bridge.setTiming(SimulatedBridge::Timing::RealLine);
    PedalFaults faults;
    faults.silent = true;
    bridge.pedal().setFaults(faults);
    UsbTransport transport(bridge, dialogs);
    MessageExchange exchange(transport, log, dialogs);
    if (transport.Open_USB_Device_By_Serial_Number(
            QString::fromLatin1(SimulatedBridge::kSerialNumber))
        != FT_OK) {
        std::fprintf(stderr, "silent wait: the simulated bridge did not open: %s\n",
            qPrintable(dialogs.messages().join(QStringLiteral("; "))));
        return false;
    }

    std::vector<Usage> results;
    for (int i = 0; i < runs; ++i) {
        if (!exchange.SendHexCommand(QStringLiteral("0200")))
            return false;
        MessageExchange::DecodedReply reply;
        results.push_back(measure([&] { reply = exchange.ReadDecodedReply(window); }));
        if (reply.outcome != MessageExchange::ReplyOutcome::TimedOut) {
            std::fprintf(stderr, "silent wait: the read did not time out (outcome %d)\n",
                int(reply.outcome));
            return false;
        }
    }
    std::printf("silent_wait_cpu_pct %.2f %%\n", report("silent wait", results));
    std::fflush(stdout);
    return true;
}

// The editor linked and left alone.
bool linkedIdle(std::chrono::milliseconds window, int runs)
{
    QTemporaryDir home;
    BenchShell shell;
    shell.documents = home.path();
    ScriptedDialogs dialogs;
    SimulatedBridge bridge;
    bridge.setTiming(SimulatedBridge::Timing::RealLine);
    EditorApp::Options options;
    options.dialogs = &dialogs;
    options.shell = &shell;
    options.bridges = { &bridge };
    EditorApp editor(options);
    TformMain &main = editor.mainWindow();
    main.show();

    main.menuConnect->trigger();
    if (!editor.context().link.isLinked()) {
        std::fprintf(stderr, "linked idle: Link did not link: %s\n",
            qPrintable(dialogs.messages().join(QStringLiteral("; "))));
        return false;
    }
    MessageExchange &exchange = editor.context().exchange;
    if (!exchange.isPolling()) {
        // A status request that read the whole block leaves the periodic read on; where the
        // editor does not (yet) do so, turn it on here so that what is measured is still the
        // linked editor with its 50 ms read.
        std::fprintf(stderr, "linked idle: the periodic read was off after Link; turned on\n");
        exchange.startPolling();
    }
    // Let the window settle after Link's changes before anything is counted.
    {
        QEventLoop settle;
        QTimer::singleShot(300ms, &settle, &QEventLoop::quit);
        settle.exec();
    }

    std::vector<Usage> results;
    for (int i = 0; i < runs; ++i) {
        results.push_back(measure([&] {
            QEventLoop idle;
            QTimer::singleShot(window, Qt::PreciseTimer, &idle, &QEventLoop::quit);
            idle.exec();
        }));
    }
    if (!editor.context().link.isLinked() || !exchange.isPolling()
        || !dialogs.messages().isEmpty()) {
        std::fprintf(stderr, "linked idle: the link did not stay quiet: %s\n",
            qPrintable(dialogs.messages().join(QStringLiteral("; "))));
        return false;
    }
    std::printf("linked_idle_cpu_pct %.2f %%\n", report("linked idle", results));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bench::preferOffscreen();
    QApplication app(argc, argv);
    const bool smoke = bench::isSmokeRun(argc, argv);
    const auto window = smoke ? kSmokeWindow : kWindow;
    const int runs = smoke ? kSmokeRuns : kRuns;
    if (!silentWait(window, runs))
        return 1;
    if (!linkedIdle(window, runs))
        return 1;
    return 0;
}
