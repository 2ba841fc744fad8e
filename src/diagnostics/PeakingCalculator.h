#pragma once

#include <QString>
#include <QStringList>

class ConsoleLog;
class Dialogs;

// The debug console's filter calculator: the peaking filter for a note, with the stored Q and
// boost, printed as the 20 bytes of one tuning data row. It sends nothing.
class PeakingCalculator {
public:
    static constexpr int kNoteCount = 48;
    // Item of "A2" (110 Hz), the note the offsets count from.
    static constexpr int kA2Item = 12;

    static const QString kLogQ; // "Q: "
    static const QString kLogBoost; // "boost: "
    static const QString kNotANumber; // %1: the text
    static const QString kQNotAbove0; // %1: the text
    static const QString kOutOfRange; // %1: the title of the set that has no words

    // "A1" to "G#5", a semitone apart, sharps only, the octave number rising at C.
    static QStringList noteNames();
    // The shortest general form, up to 15 significant digits, in the system's number format.
    static QString formatNumber(double value);

    PeakingCalculator(ConsoleLog &log, Dialogs &dialogs);

    // Item of the note list chosen.
    void cmbNotePickerChange(int item);
    // A committed text of the Q box: a number above 0 replaces Q and is logged; anything else is
    // refused with a message and Q stays. Returns whether Q was replaced.
    bool edtQChange(const QString &text);
    // The same for the boost box (dB, negative cuts).
    bool edtBoostChange(const QString &text);
    // Computes the frequency of the chosen note and logs the filter's title and five lines,
    // noteName being the chosen item's text. A filter whose words leave the 32-bit range is
    // refused with a message and nothing is logged. Returns whether it was logged.
    bool btnGetNoteFrequencyClick(const QString &noteName);

    // 110 Hz x 2^(note offset / 12).
    double NoteFrequency() const;
    // The six lines for a note, boost and Q; empty when a word leaves the 32-bit range.
    static QStringList coefficientLines(
        const QString &noteName, double frequency, double boost, double Q);

    int noteOffset() const { return m_noteOffset; }
    double Q() const { return m_q; }
    double boost() const { return m_boost; }
    double frequency() const { return m_frequency; }

private:
    // The text as a number in the system's format, or a message and nothing.
    bool readNumber(const QString &text, double &value);

    ConsoleLog &m_log;
    Dialogs &m_dialogs;
    // The first tuning bank's filter until the player commits a box: Q 11, -6 dB.
    int m_noteOffset = -kA2Item;
    double m_q = 11;
    double m_boost = -6;
    double m_frequency = 0;
};
