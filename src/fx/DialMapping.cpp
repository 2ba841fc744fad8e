/*
 * Implements the chain from angle to position to level to dial word, plus the reverse mapping from
 * a stored or reported value to an angle or a word.
 */
#include "fx/DialMapping.h"

#include <algorithm>

namespace DialMapping {

int SnapDialAngle(int angle)
{
    // For example, -100 snaps to -135 and -60 snaps to -45.
    if (angle > -135 && angle <= -90)
        return kMinimumAngle;
    if (angle > -90 && angle < -45)
        return kMaximumAngle;
    return angle;
}

int DialAngleToPosition(int angle)
{
    angle = SnapDialAngle(angle);
    if (angle == -180)
        angle = 180;
    if (angle <= kMinimumAngle)
        return kMinimumAngle - angle; // -179..-135 -> 44..0
    // For example, 90 gives 134 and -45 gives 269.
    return 224 - angle; // 180..0 -> 44..224, -1..-45 -> 225..269
}

int PositionToLevel(int x)
{
    // round(x x 1023 / 1076) in integers; no whole-degree position falls halfway.
    return (2 * x * kMaximumLevel + 1076) / (2 * 1076);
}

quint32 LevelToDialWord(int level)
{
    return quint32(level) << kLevelShift;
}

quint32 DialAngleToWord(int angle)
{
    return LevelToDialWord(PositionToLevel(4 * DialAngleToPosition(angle)));
}

int MapRange(int v, int lo, int hi, int out_lo, int out_hi)
{
    return out_lo + ((v - lo) * (out_hi - out_lo)) / (hi - lo);
}

int ValueToDialAngle(quint32 value, quint32 scale)
{
    quint32 v = 0;
    if (scale == kDialWordScale) {
        v = value >> kLevelShift;
    } else if (scale != 0) {
        // The step index spread over 8192 and brought to 10 bits; the product wraps like the
        // pedal's 32-bit arithmetic, so a dial word held by a step parameter lands anywhere.
        v = ((8192 / scale) * value) >> 3;
    }
    v = std::min<quint32>(v, kMaximumLevel);

    struct Segment {
        int lo, hi, out_lo, out_hi;
    };
    // Each segment spreads about 170 levels over 45 degrees; the angle jumps from -179 to 180
    // between the first two segments.
    static constexpr Segment segments[] = {
        { 0, 169, -135, -179 },
        { 170, 339, 180, 135 },
        { 340, 511, 136, 90 },
        { 512, 680, 89, 45 },
        { 681, 850, 44, 0 },
        { 851, 1023, -1, -45 },
    };
    const int level = int(v);
    for (const Segment &s : segments) {
        // The first segment whose hi is at least the level is the one used.
        if (level <= s.hi)
            return MapRange(level, s.lo, s.hi, s.out_lo, s.out_hi);
    }
    return kMaximumAngle; // not reached: v is at most 1023
}

int harmonicPitchIndex(quint32 word)
{
    const auto found = std::find(HarmonicPitchTable.begin(), HarmonicPitchTable.end(), word);
    return found == HarmonicPitchTable.end() ? -1 : int(found - HarmonicPitchTable.begin());
}

quint32 StepToDialWord(quint32 step, quint32 steps)
{
    if (steps == 0)
        return 0;
    // The step is clamped to steps, and the product is taken in 64 bits.
    const quint64 scaled = quint64(std::min(step, steps)) * kMaximumLevel;
    // For example, step 12 of 24: 12 x 1023 = 12276, then (24552 + 24) / 48 = 512, which gives the
    // word 0x400000.
    return LevelToDialWord(int((2 * scaled + steps) / (2 * steps)));
}

std::optional<quint32> WordForReportedValue(quint32 value, quint32 scale)
{
    if (scale == kDialWordScale)
        return value;
    if (scale == 0 || value > scale)
        return std::nullopt;
    return StepToDialWord(value, scale);
}

} // namespace DialMapping
