#pragma once

#include "fx/assignable_parameter.h"
#include "fx/standard_parameter.h"

#include <QString>

#include <array>

class ResourceLines;

// The nineteen parameter records, created in a fixed order (the nine assignable ones, then the
// ten standard ones) and reachable by status word (their place in the pedal's status block and
// in presets) or by name. One instance, created in main() and handed to the windows.
class ParameterTable {
public:
    // Status word order.
    enum StatusWord {
        Dry,
        SubMix,
        Minus1Oct,
        Minus2Oct,
        Wave,
        LowPass,
        HighPass,
        FirstHarmonic,
        Split,
        Range,
        InputLevel,
        FirstHarmonicPitch,
        WaveClip,
        DominantNotesCut,
        HighNotesCut,
        DryHPF,
        LimitRangeUP,
        NoiseGateStatus,
        NoiseGateThreshold,
    };
    static constexpr int kCount = 19;
    static constexpr int kAssignableCount = 9;
    static constexpr int kStandardCount = 10;
    static constexpr int kTableWords = 21;
    // Hex characters of an image line up to the end of the address table: 3 length bytes and
    // 21 two-byte words.
    static constexpr int kTableEndChars = 2 * (3 + 2 * kTableWords);

    ParameterTable();

    // Facts of the fixed table, by status word (0 to 18).
    static QString nameOf(int statusWord);
    static bool isAssignable(int statusWord);
    // The status word's position in an image's address table; -1 for "Range", which has none.
    static int tableWordOf(int statusWord);
    // -1 for a name that is no parameter's (names compare exactly).
    static int statusWordOf(const QString &name);

    // The record at a status word; nullptr when the record is of the other class.
    standard_parameter *standard(int statusWord);
    assignable_parameter *assignable(int statusWord);
    const standard_parameter *standard(int statusWord) const;
    const assignable_parameter *assignable(int statusWord) const;
    // By parameter_name; nullptr when no record of that class has the name.
    standard_parameter *standard(const QString &name);
    assignable_parameter *assignable(const QString &name);

    // Fields common to both classes, by status word.
    quint32 value(int statusWord) const;
    void setValue(int statusWord, quint32 word);
    quint16 address(int statusWord) const;

    // The records in creation order.
    std::array<assignable_parameter, kAssignableCount> &assignables() { return m_assignables; }
    std::array<standard_parameter, kStandardCount> &standards() { return m_standards; }

    // Takes the addresses from line 0 of the loaded algorithm image. A line too short to hold
    // the table, or a table with a character that is not a hex digit, changes no address;
    // the reason is put into problem and false returned.
    bool ReadParameterAddresses(const ResourceLines &lines, QString *problem = nullptr);
    bool ReadParameterAddresses(const QString &imageLine, QString *problem = nullptr);

private:
    // Runs visitRecord on the record at a status word, whichever its class; const because
    // the const accessors read through it.
    template <typename Visit> void visit(int statusWord, Visit &&visitRecord) const;

    std::array<assignable_parameter, kAssignableCount> m_assignables;
    std::array<standard_parameter, kStandardCount> m_standards;
};
