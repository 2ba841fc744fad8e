#include "platform/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace Wait {

namespace {
std::atomic<qint64> pausedNs{0};
}

void letEventsRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool until(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    for (;;) {
        letEventsRun();
        if (done())
            return true;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kTurnSleep.count())));
    }
}

void pause(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    until([] { return false; }, duration);
    pausedNs += timer.nsecsElapsed();
}

std::chrono::nanoseconds totalPaused()
{
    return std::chrono::nanoseconds(pausedNs.load());
}

} // namespace Wait
