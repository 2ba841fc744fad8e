/*
 * Builds the 640-byte filter table sent to the pedal. Each of the 32 rows picks a note, a gain and
 * a Q. PeakingCoefficients turns these into five coefficients, CoefficientWord scales each to a
 * signed 2^23 word, and rowText hex-encodes the words before they become 20 bytes. table()
 * computes everything once, on first use, and BuildTuningData only re-encodes it as hex.
 */
#include "settings/TuningData.h"
#include "platform/HexText.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace TuningData {

Coefficients PeakingCoefficients(double f, double gain, double Q)
{
    // A = 10^(gain/40), so -6 dB gives about 0.708 and -20 dB about 0.316.
    const double A = std::pow(10.0, gain / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f / kSampleRate;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    const double alpha = s / (2.0 * Q);
    // All five terms are divided by a0, which leaves the leading feedback term at 1, and the
    // feedback pair is returned negated.
    const double a0 = alpha / A + 1.0;
    return Coefficients { (alpha * A + 1.0) / a0, -(2.0 * c) / a0, (1.0 - alpha * A) / a0,
        2.0 * c / a0, -(1.0 - alpha / A) / a0 };
}

quint32 CoefficientWord(double x, bool *ok)
{
    // nearbyint rounds halves to even in the default rounding mode.
    const double scaled = std::nearbyint(x * 8388608.0);
    const bool fits = std::isfinite(scaled) && scaled >= double(std::numeric_limits<qint32>::min())
        && scaled <= double(std::numeric_limits<qint32>::max());
    if (ok)
        *ok = fits;
    // Negative values wrap through qint32, so -0.5 scales to -4194304 and becomes 0xFFC00000.
    return fits ? quint32(qint32(scaled)) : 0;
}

QString rowText(const Coefficients &c)
{
    QString text;
    for (double x : { c.B0, c.B1, c.B2, c.A1, c.A2 })
        text += hexText(CoefficientWord(x), 8);
    return text;
}

double noteFrequency(int n)
{
    return 110.0 * std::pow(2.0, n / 12.0);
}

Row row(int index)
{
    // Row 0 is note -7 (about 73.4 Hz) and row 17 is note 10; row 18 is note 3 and row 31 is note
    // 16.
    if (index < 18)
        return Row { index - 7, -6.0, 11.0 };
    return Row { index - 15, -20.0, 12.0 };
}

const QByteArray &table()
{
    // A function-local static, so the table is computed on the first call only and the language
    // makes that initialisation thread-safe.
    static const QByteArray bytes = [] {
        QByteArray all;
        for (int r = 0; r < kRows; ++r) {
            const Row note = row(r);
            all += QByteArray::fromHex(
                rowText(PeakingCoefficients(noteFrequency(note.note), note.gain, note.Q))
                    .toLatin1());
        }
        return all;
    }();
    return bytes;
}

QString BuildTuningData()
{
    return QString::fromLatin1(table().toHex().toUpper());
}

} // namespace TuningData
