#pragma once

#include <chrono>

// Every wait for the pedal ends at one of these limits.
namespace TimeLimits {
using namespace std::chrono_literals;

// The pedal queues its whole status block within 200 ms of the request; ten times that covers
// a slow USB host without leaving the player waiting long on a silent pedal.
inline constexpr std::chrono::milliseconds kStatusReply = 2000ms;
// The bootloader answers a byte within a millisecond or two; its own client waits at most a
// second for an acknowledge, so the same is ample here.
inline constexpr std::chrono::milliseconds kRawReply = 1000ms;
// Once bytes flow, a reply that stops mid-number for this long is taken as cut short. The
// bridge hands over bytes at least every 16 ms (its latency timer), so this is three of those.
inline constexpr std::chrono::milliseconds kReplyQuietGap = 50ms;
// The pause after the status request before its reply is read.
inline constexpr std::chrono::milliseconds kStatusReplyPause = 200ms;
} // namespace TimeLimits
