#pragma once

#include <chrono>
#include <functional>

// The one way the editor waits: pending events run on every turn, the thread sleeps briefly
// between turns instead of spinning, and every wait ends at a time limit.
namespace Wait {

// Longest sleep between two turns of a wait. Short enough that timers and clicks stay
// responsive, long enough that a wait costs next to no processor time.
inline constexpr std::chrono::milliseconds kTurnSleep{4};

// Lets pending events run once, without sleeping.
void letEventsRun();

// Waits until done() is true or the limit has passed; returns whether done() became true.
// done() is checked first, so a condition that already holds returns at once.
bool until(const std::function<bool()> &done, std::chrono::milliseconds limit);

// The same with a shorter sleep between turns, for exchanges of many quick turns (a bootloader
// answers each command within a millisecond or two, and 4 ms a turn would double the time).
bool until(const std::function<bool()> &done, std::chrono::milliseconds limit,
    std::chrono::microseconds turnSleep);

// Pauses for the given time with events running.
void pause(std::chrono::milliseconds duration);

// Wall time spent in pause() since the program started, for measurements that must leave
// deliberate pauses out.
std::chrono::nanoseconds totalPaused();

} // namespace Wait
