#pragma once

// Small pieces every benchmark program shares.

#include "platform/Shell.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace bench {

// Nanoseconds on the given clock: CLOCK_MONOTONIC for wall time, CLOCK_PROCESS_CPUTIME_ID for
// the processor time of the whole process.
inline qint64 clockNs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A line of /proc/self/status ("VmHWM", "VmRSS") in MB.
inline double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Peak resident memory of this process so far, from the kernel's high-water mark.
inline double peakRssMb()
{
    return statusMb("VmHWM");
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A desktop whose Documents folder is a scratch folder and that opens nothing.
class BenchShell : public Shell {
public:
    QString documents;
    QString documentsFolder() const override { return documents; }
    bool openUrl(const QUrl &) override { return true; }
};

// Draws offscreen unless a platform was chosen, before the application object exists.
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline bool isSmokeRun(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
}

// The simulated line at its real timing: 115,200 baud, 11 bits a byte in the bootloader (8E1),
// 1 ms of latency at each turn-around, 52.5 us of programming per half-word.
inline constexpr double kBaud = 115200;
inline constexpr double kBootloaderBitsPerByte = 11;
inline constexpr double kTurnaroundS = 1e-3;
inline constexpr double kHalfWordS = 52.5e-6;

// The line's limit for writing an image's chunks: each chunk is the command (2 bytes), the
// address block (5), N-1, the data and the checksum, three acknowledges, three turn-arounds and
// the programming of its half-words.
inline double flashLineLimitSeconds(int imageSize)
{
    double total = 0;
    for (int offset = 0; offset < imageSize; offset += 256) {
        const int n = std::min(256, imageSize - offset);
        const int bytes = 2 + 5 + 1 + n + 1 + 3;
        total += bytes * kBootloaderBitsPerByte / kBaud + 3 * kTurnaroundS
            + std::ceil(n / 2.0) * kHalfWordS;
    }
    return total;
}

// The line's own limit for reading an image back in chunks of 256 bytes: each read command
// (2 bytes), its address (5) and length (2), the three acknowledgements, the data, and three
// turn-arounds per chunk.
inline double readBackLineLimitSeconds(int imageSize)
{
    double total = 0;
    for (int offset = 0; offset < imageSize; offset += 256) {
        const int n = std::min(256, imageSize - offset);
        const int bytes = 2 + 5 + 2 + 3 + n;
        total += bytes * kBootloaderBitsPerByte / kBaud + 3 * kTurnaroundS;
    }
    return total;
}

} // namespace bench
