#pragma once

// Small pieces every benchmark program shares.

#include "platform/Shell.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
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

} // namespace bench
