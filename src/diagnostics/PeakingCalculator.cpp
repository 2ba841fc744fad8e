/*
 * Turns the debug console's note, Q and boost inputs into a peaking filter's coefficient words and
 * logs them as one tuning data row. The box handlers parse text through readNumber and keep the
 * last accepted value in m_q or m_boost, while cmbNotePickerChange stores the note as an offset
 * from A2. btnGetNoteFrequencyClick then takes the note's frequency from TuningData and has
 * coefficientLines compute and range-check the five coefficients. It logs a title line and five
 * lines of quoted hex pairs, or shows a message and logs nothing.
 */
#include "diagnostics/PeakingCalculator.h"

#include "log/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "settings/TuningData.h"

#include <QLocale>

#include <cmath>

const QString PeakingCalculator::kLogQ = QStringLiteral("Q: ");
const QString PeakingCalculator::kLogBoost = QStringLiteral("boost: ");
const QString PeakingCalculator::kNotANumber = QStringLiteral("\"%1\" is not a number.");
const QString PeakingCalculator::kQNotAbove0
    = QStringLiteral("Q must be above 0; \"%1\" was not taken.");
const QString PeakingCalculator::kOutOfRange
    = QStringLiteral("The filter %1 has coefficients beyond the signal processor's range; "
                     "choose a smaller boost or another Q.");

namespace {

// Parsing and printing share the system's number format, and printed numbers leave out group
// separators, so 1234.5 prints without a thousands mark.
QLocale numberLocale()
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

QStringList PeakingCalculator::noteNames()
{
    static const char *const names[]
        = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };
    QStringList list;
    for (int item = 0; item < kNoteCount; ++item) {
        // Item 0 is A1; the octave number goes up at C, three semitones above A.
        const int octave = 1 + (item + 9) / 12;
        list << QLatin1String(names[item % 12]) + QString::number(octave);
    }
    return list;
}

QString PeakingCalculator::formatNumber(double value)
{
    // Adding 0 turns -0 into 0, which prints without a sign.
    return numberLocale().toString(value + 0.0, 'g', 15);
}

PeakingCalculator::PeakingCalculator(ConsoleLog &log, Dialogs &dialogs)
    : m_log(log), m_dialogs(dialogs)
{
}

void PeakingCalculator::cmbNotePickerChange(int item)
{
    // Item 12 (A2) gives offset 0, item 0 (A1) gives -12 and item 47 gives 35.
    m_noteOffset = item - kA2Item;
}

bool PeakingCalculator::readNumber(const QString &text, double &value)
{
    bool ok = false;
    const double number = numberLocale().toDouble(text.trimmed(), &ok);
    // "inf" and "nan" read as numbers but give no filter.
    if (!ok || !std::isfinite(number)) {
        m_dialogs.message(kNotANumber.arg(text));
        return false;
    }
    // A typed -0 is stored as 0.
    value = number + 0.0;
    return true;
}

bool PeakingCalculator::edtQChange(const QString &text)
{
    double q = 0;
    if (!readNumber(text, q))
        return false;
    // Q divides the bandwidth term: 0 has no filter, below 0 one that is not a peak.
    if (q <= 0) {
        m_dialogs.message(kQNotAbove0.arg(text));
        return false;
    }
    m_q = q;
    m_log.ConsolePrint(kLogQ + formatNumber(m_q));
    return true;
}

bool PeakingCalculator::edtBoostChange(const QString &text)
{
    double boost = 0;
    if (!readNumber(text, boost))
        return false;
    // Any finite boost is taken here; a boost too large for the coefficient words is refused only
    // when the filter is computed.
    m_boost = boost;
    m_log.ConsolePrint(kLogBoost + formatNumber(m_boost));
    return true;
}

double PeakingCalculator::NoteFrequency() const
{
    return TuningData::noteFrequency(m_noteOffset);
}

QStringList PeakingCalculator::coefficientLines(
    const QString &noteName, double frequency, double boost, double Q)
{
    const TuningData::Coefficients c = TuningData::PeakingCoefficients(frequency, boost, Q);
    // A single coefficient that does not fit its word refuses the whole filter, so no partial row
    // is ever logged.
    for (double x : { c.B0, c.B1, c.B2, c.A1, c.A2 }) {
        bool fits = false;
        TuningData::CoefficientWord(x, &fits);
        if (!fits)
            return {};
    }
    QStringList lines;
    // For note "A2", boost -6 and Q 11 the title reads "A2_6db_cut_Q11 : array[0..19] of string
    // =".
    lines << noteName + QStringLiteral("_") + formatNumber(boost < 0 ? -boost : boost)
            + QStringLiteral("db_") + (boost < 0 ? QStringLiteral("cut") : QStringLiteral("boost"))
            + QStringLiteral("_Q") + formatNumber(Q)
            + QStringLiteral(" : array[0..19] of string =");
    // The digits are read as five 8-digit words, each cut into four 2-digit pairs; word k, pair p
    // starts at 8k + 2p, so word 1, pair 2 starts at 12.
    const QString digits = TuningData::rowText(c);
    constexpr int kWords = 5;
    for (int k = 0; k < kWords; ++k) {
        QStringList pairs;
        for (int p = 0; p < 4; ++p)
            pairs << QLatin1Char('\'') + digits.mid(8 * k + 2 * p, 2) + QLatin1Char('\'');
        QString line = pairs.join(QStringLiteral(", "));
        // The opening parenthesis on the first line and ");" on the last make the five lines one
        // array literal of 20 strings.
        if (k == 0)
            line.prepend(QLatin1Char('('));
        line += k == kWords - 1 ? QStringLiteral(");") : QStringLiteral(", ");
        lines << line;
    }
    return lines;
}

bool PeakingCalculator::btnGetNoteFrequencyClick(const QString &noteName)
{
    // The frequency is kept even when the filter is then refused.
    m_frequency = NoteFrequency();
    const QStringList lines = coefficientLines(noteName, m_frequency, m_boost, m_q);
    if (lines.isEmpty()) {
        m_dialogs.message(kOutOfRange.arg(noteName + QStringLiteral(" ") + formatNumber(m_boost)
            + QStringLiteral(" dB Q ") + formatNumber(m_q)));
        return false;
    }
    for (const QString &line : lines)
        m_log.ConsolePrint(line);
    return true;
}
