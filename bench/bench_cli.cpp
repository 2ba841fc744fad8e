// brumo-cli's figures, each from the program's start to its exit, against brumo-pedal-sim
// --line-timing on a pseudo-terminal (the real line's pace: 115,200 baud, 1 ms turn-around):
//  - cli_status_ms: brumo-cli --port PTY status, median of several runs;
//  - cli_status_floor_ms: what no such command can go below: a program linking only QtCore,
//    started the same way (median), plus the status request's 200 ms pause and the wire time
//    of the request and the status reply; cli_status_ratio is the one over the other;
//  - cli_flash_fw12_s and cli_flash_fw12_ratio: brumo-cli firmware upgrade 12 --no-verify of a
//    pedal running firmware 12, the time it says it spent in the bootloader (from the erase to
//    Go), and that over the line's limit for the chunks (as flash_fw12_ratio of bench_firmware
//    measures the editor's upgrade);
//  - cli_flash_fw12_command_s and cli_flash_fw12_command_ratio: the whole command, start to
//    exit (status, upgrade command, the 100 ms the pedal is given to start its bootloader,
//    the upgrade, status again), over the same limit.
// With --smoke the simulator runs unpaced and each is measured once.

#include "BenchSupport.h"

#include "link/TimeLimits.h"
#include "sim/SimulatedPedal.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

namespace {

struct Simulator {
    QProcess process;
    QString path;
    bool start(const QString &program, bool paced)
    {
        QStringList arguments;
        if (paced)
            arguments.append(QStringLiteral("--line-timing"));
        process.start(program, arguments);
        if (!process.waitForStarted() || !process.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !path.isEmpty();
    }
    ~Simulator()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
    }
};

// Milliseconds from start to exit; negative when the program failed.
double runMs(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr)
{
    QProcess child;
    const qint64 start = bench::clockNs(CLOCK_MONOTONIC);
    child.start(program, arguments);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_cli: %s failed: %s\n", qPrintable(program),
            child.readAllStandardError().constData());
        return -1;
    }
    const double ms = (bench::clockNs(CLOCK_MONOTONIC) - start) / 1e6;
    if (errors)
        *errors = child.readAllStandardError();
    return ms;
}

double medianMs(int runs, const QString &program, const QStringList &arguments)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = runMs(program, arguments);
        if (ms < 0)
            return -1;
        times.push_back(ms);
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool smoke = bench::isSmokeRun(argc, argv);
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString cli = dir + QStringLiteral("/../brumo-cli");
    const QString sim = dir + QStringLiteral("/../brumo-pedal-sim");
    const QString floorProgram = dir + QStringLiteral("/floor-program");
    const int runs = smoke ? 1 : 9;

    Simulator pedal;
    if (!pedal.start(sim, !smoke))
        return 1;
    const QStringList status { QStringLiteral("--port"), pedal.path, QStringLiteral("status") };
    const double cliMs = medianMs(runs, cli, status);
    const double bareMs = medianMs(runs, floorProgram, status);
    // The request (2 bytes) and the reply (the 102 values as decimal text) at 10 bits a byte.
    const SimulatedPedal fresh;
    const qint64 wireBytes = 2 + SimulatedPedal::frameNumbers(fresh.statusValues()).size();
    const double wireMs = wireBytes * 10 * 1000.0 / bench::kBaud;
    const double floorMs = bareMs + TimeLimits::kStatusReplyPause.count() + wireMs;
    if (cliMs > 0 && bareMs > 0) {
        std::printf("cli_status_ms %.1f ms\n", cliMs);
        std::printf("cli_status_floor_ms %.1f ms\n", floorMs);
        std::printf("cli_status_ratio %.2f ratio\n", cliMs / floorMs);
    }

    QByteArray said;
    const double flashMs = runMs(cli,
        { QStringLiteral("--port"), pedal.path, QStringLiteral("firmware"),
            QStringLiteral("upgrade"), QStringLiteral("12"), QStringLiteral("--no-verify") },
        &said);
    if (flashMs > 0) {
        const double limit
            = bench::flashLineLimitSeconds(int(SimulatedPedal::carriedFirmware(12).size()));
        // The command says how long it spent in the bootloader, from the erase to Go.
        static const QRegularExpression written(QStringLiteral("written in ([0-9.]+) s"));
        const QRegularExpressionMatch match = written.match(QString::fromUtf8(said));
        std::printf("cli_flash_fw12_command_s %.2f s\n", flashMs / 1000);
        std::printf("cli_flash_fw12_command_ratio %.3f ratio\n", flashMs / 1000 / limit);
        if (match.hasMatch()) {
            const double seconds = match.captured(1).toDouble();
            std::printf("cli_flash_fw12_s %.2f s\n", seconds);
            std::printf("cli_flash_fw12_ratio %.3f ratio\n", seconds / limit);
        }
    }
    return 0;
}
