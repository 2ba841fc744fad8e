#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

// Conversion between a dial's angle and the signal processor's parameter words.
//
// A dial reports whole degrees from -180 to 180 (-180 and 180 are the same position). Its
// travel runs 270 degrees through decreasing angles: -135 (minimum), 180, 90, 0, -45
// (maximum); -135 to -45 through -90 is a dead zone. The position is the travel from the
// minimum (0 to 269), the level its 10-bit scaling (0 to 1023), and the dial word the level
// in the upper bits of a 23-fraction-bit fixed-point word (level x 8192, at most 0x7FE000).
namespace DialMapping {

inline constexpr int kMinimumAngle = -135;
inline constexpr int kMaximumAngle = -45;
inline constexpr int kMaximumPosition = 269;
inline constexpr int kMaximumLevel = 1023;
inline constexpr int kLevelShift = 13;

// Read-back scales of ValueToDialAngle: dial words, or the step count of a parameter that the
// pedal reports as a step index.
inline constexpr quint32 kDialWordScale = 0x800000;
inline constexpr quint32 kLowPassSteps = 24;
inline constexpr quint32 kHighPassSteps = 16;
inline constexpr quint32 kRangeSteps = 22;

// Moves an angle out of the dead zone to the nearer end: above -135 up to -90 to the minimum,
// above -90 and below -45 to the maximum. Other angles are returned unchanged.
int SnapDialAngle(int angle);
// Position 0 to 269 of an angle; the angle is snapped first, and -180 counts as 180.
int DialAngleToPosition(int angle);
// Level 0 to 1023 from x, four times the position, rounded to the nearest integer.
int PositionToLevel(int x);
quint32 LevelToDialWord(int level);
// The whole way from an angle to the word that is sent.
quint32 DialAngleToWord(int angle);

// out_lo + (v - lo) x (out_hi - out_lo) / (hi - lo), the division truncating toward zero.
int MapRange(int v, int lo, int hi, int out_lo, int out_hi);
// The angle a dial is set to for a stored word: scale kDialWordScale for dial words, else the
// parameter's step count. Not the exact inverse of DialAngleToWord: a dial set from a word can
// sit a degree or two from the angle that made it. A scale of 0 reads as the minimum.
int ValueToDialAngle(quint32 value, quint32 scale);

// The dial word of a step: the level nearest to step x 1023 / steps. The pedal turns a dial
// word for a stepped parameter into its nearest step, so this word gives that step back.
quint32 StepToDialWord(quint32 step, quint32 steps);
// The word that sets the pedal to a value it reported (the same scale as ValueToDialAngle):
// the value itself for a dial word, the step's dial word for a step index; none for a step
// index beyond the parameter's steps, which no dial word can give back.
std::optional<quint32> WordForReportedValue(quint32 value, quint32 scale);

// Words of the harmonic voice's pitch, indexed by semitones + 12 (-12 to +12): 0.5 + s/48
// below the unison and 0.5 + s/24 above, to the nearest multiple of 8.
inline constexpr std::array<quint32, 25> HarmonicPitchTable { {
    0x200000,
    0x22AAA8,
    0x255558,
    0x280000,
    0x2AAAA8,
    0x2D5558,
    0x300000,
    0x32AAA8,
    0x355558,
    0x380000,
    0x3AAAA8,
    0x3D5558,
    0x400000,
    0x455558,
    0x4AAAA8,
    0x500000,
    0x555558,
    0x5AAAA8,
    0x600000,
    0x655558,
    0x6AAAA8,
    0x700000,
    0x755558,
    0x7AAAA8,
    0x800000,
} };
// Index of a word in HarmonicPitchTable, or -1 when the table does not hold it.
int harmonicPitchIndex(quint32 word);

} // namespace DialMapping
