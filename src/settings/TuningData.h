#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The tuning data the pedal's note tracking uses: 32 second-order peaking filters, one per
// note, as five fixed-point coefficients each (B0, B1, B2, A1, A2; 23 fraction bits,
// big-endian). Bank 1 (rows 0-17) cuts 6 dB at Q 11 from D2 to G3; bank 2 (rows 18-31) cuts
// 20 dB at Q 12 from C3 to C#4.
namespace TuningData {

inline constexpr double kSampleRate = 48000.0;
inline constexpr int kRows = 32;
inline constexpr int kRowBytes = 20;
inline constexpr int kBytes = kRows * kRowBytes;

struct Coefficients {
    double B0, B1, B2, A1, A2;
};

// The peaking filter at f Hz with gain in dB and the given Q; A1 and A2 are the feedback
// coefficients with their signs inverted.
Coefficients PeakingCoefficients(double f, double gain, double Q);
// x x 2^23 to the nearest integer (halves to even), as a signed 32-bit word. Values outside
// the word's range have no word: ok is set false and 0 returned.
quint32 CoefficientWord(double x, bool *ok = nullptr);
// The five words of a filter as 40 upper-case hex digits, B0 first.
QString rowText(const Coefficients &c);

// Equal-tempered frequency of the note n semitones from A2 (110 Hz).
double noteFrequency(int n);
struct Row {
    int note; // semitones from A2
    double gain;
    double Q;
};
Row row(int index);

// The whole table, row 0 first: 640 bytes, computed once.
const QByteArray &table();
// The table as 1280 upper-case hex digits.
QString BuildTuningData();

} // namespace TuningData
