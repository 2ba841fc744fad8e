/*
 * Waits in turns. Each turn runs pending events, checks the condition and sleeps for the turn
 * length or the time left, whichever is shorter. pause is a wait whose condition never holds. Its
 * elapsed time is added to an atomic total.
 */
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
    // Without an application object there are no events to run.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool until(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    return until(done, limit, kTurnSleep);
}

bool until(const std::function<bool()> &done, std::chrono::milliseconds limit,
    std::chrono::microseconds turnSleep)
{
    QDeadlineTimer deadline(limit);
    for (;;) {
        letEventsRun();
        if (done())
            return true;
        const qint64 leftNs = deadline.remainingTimeNSecs();
        if (leftNs <= 0)
            return false;
        // The sleep is capped by the time left, and is at least 1 µs: with 2.5 ms left and a 4 ms
        // turn, it sleeps 2500 µs.
        QThread::usleep(static_cast<unsigned long>(
            std::max<qint64>(1, std::min<qint64>(leftNs / 1000, turnSleep.count()))));
    }
}

void pause(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    until([] { return false; }, duration);
    // Measured wall time, so overshoot past the duration is counted too.
    pausedNs += timer.nsecsElapsed();
}

std::chrono::nanoseconds totalPaused()
{
    return std::chrono::nanoseconds(pausedNs.load());
}

} // namespace Wait
