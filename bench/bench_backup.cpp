// A backup of the pedal (status, EEPROM dump, three files written and read back) on the simulated
// line at its real timing (115,200 baud, 10 bits a byte, the bridge's 16 ms turn-around), against
// the time the status reply and the dump alone take on the wire. Prints the median of three:
//
//     backup_s          the whole backup
//     backup_wire_s     the status reply and the dump's bytes at the line's pace
//     backup_ratio      the two divided (the goal is 1.2 or less)
//
// With --smoke: one backup with the pedal answering at once, to show it works.

#include "BenchSupport.h"

#include "diagnostics/EepromTools.h"
#include "link/bridges/SimulatedBridge.h"
#include "log/ConsoleLog.h"
#include "platform/ScriptedDialogs.h"
#include "session/PedalSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = bench::isSmokeRun(argc, argv);
    const int runs = smoke ? 1 : 3;

    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        SimulatedBridge bridge;
        bridge.setTiming(
            smoke ? SimulatedBridge::Timing::Instant : SimulatedBridge::Timing::RealLine);
        ScriptedDialogs dialogs;
        MemoryLog log;
        PedalSession session(bridge, dialogs, log);
        QString why;
        if (!session.link({}, &why)) {
            std::fprintf(stderr, "bench_backup: no link: %s\n", qPrintable(why));
            return 1;
        }
        QTemporaryDir parent;
        QElapsedTimer clock;
        clock.start();
        const PedalBackup::Result result = session.backup(parent.path());
        seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (!result.ok()) {
            std::fprintf(stderr, "bench_backup: %s\n", qPrintable(result.reason));
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const double backup = seconds[seconds.size() / 2];

    // 8N1: a start bit, eight data bits and a stop bit a byte.
    const SimulatedPedal pedal;
    const qint64 replyBytes
        = SimulatedPedal::frameNumbers(pedal.statusValues()).size() + EepromTools::kDumpBytes;
    const double wire = double(replyBytes) * 10 / bench::kBaud;
    std::printf("backup_s %.3f s\n", backup);
    std::printf("backup_wire_s %.3f s\n", wire);
    std::printf("backup_ratio %.2f\n", backup / wire);
    return 0;
}
