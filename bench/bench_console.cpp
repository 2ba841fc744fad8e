// Time for the debug console to log an EEPROM dump until every line is on screen: the count line
// and 16,384 "p: XX" lines through ConsolePrint, with the console shown, then the batch flushed
// and the window painted. Prints the median of several runs (one with --smoke).

#include "console/TformPrint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kEepromBytes = 16384;
constexpr int kRuns = 7;
constexpr int kSmokeRuns = 1;

double logDumpOnce()
{
    TformPrint console;
    console.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    console.ConsolePrint(QStringLiteral("num of bytes read: ") + QString::number(kEepromBytes + 1));
    for (int p = 0; p < kEepromBytes; ++p)
        console.ConsolePrint(QString::number(p) + QStringLiteral(": FF"));
    QCoreApplication::processEvents();
    // Paint the window as it now stands, so the memo's layout of the visible lines is counted.
    const QPixmap shot = console.grab();
    const double ms = timer.nsecsElapsed() / 1e6;

    const auto *memo = console.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    if (shot.isNull() || console.lineCount() != kEepromBytes + 1
        || memo->blockCount() != kEepromBytes + 1) {
        std::fprintf(stderr, "console lost lines: %d logged, %d shown\n", console.lineCount(),
            memo->blockCount());
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int count = smoke ? kSmokeRuns : kRuns;
    std::vector<double> runs;
    for (int i = 0; i < count; ++i) {
        const double ms = logDumpOnce();
        if (ms < 0)
            return 1;
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    std::fprintf(stderr, "runs: %d, min %.1f ms, max %.1f ms\n", count, runs.front(), runs.back());
    std::printf("console_append_16385_ms %.1f ms\n", runs[runs.size() / 2]);
    return 0;
}
