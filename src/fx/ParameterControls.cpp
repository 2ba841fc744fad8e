/*
 * Decides what control each status word has, through kindOf, and converts between a control's
 * state and the word the pedal holds. switchWord and switchState serve the Switch kind and the
 * note-cut boxes. pitchItem serves the pitch list through DialMapping's table. readBackScale and
 * dialShown place a dial and pick the word it echoes.
 */
#include "fx/ParameterControls.h"

#include "fx/DialMapping.h"
#include "fx/ParameterTable.h"
#include "fx/WordRules.h"

namespace ParameterControls {

namespace {

using PT = ParameterTable;

// Wave's own on and off words; every other switch uses 1 and 0.
constexpr quint32 kWaveOn = 0x400000;
constexpr quint32 kWaveOff = 0x600000;

} // namespace

Kind kindOf(int statusWord)
{
    switch (statusWord) {
    case PT::Wave:
    case PT::Split:
    case PT::LimitRangeUP:
    case PT::NoiseGateStatus:
        return Kind::Switch;
    case PT::DominantNotesCut:
    case PT::HighNotesCut:
        return Kind::NoteCut;
    case PT::FirstHarmonicPitch:
        return Kind::PitchList;
    default:
        return Kind::Dial;
    }
}

quint32 switchWord(int statusWord, bool on)
{
    if (statusWord == PT::Wave)
        return on ? kWaveOn : kWaveOff;
    return on ? 1 : 0;
}

std::optional<bool> switchState(int statusWord, quint32 word)
{
    // Split's words come from switchWord, so they are 1 and 0. A Split word of 2 gives nullopt, so
    // the box keeps its state, while the same word shows any other switch as off.
    if (statusWord == PT::Wave || statusWord == PT::Split) {
        if (word == switchWord(statusWord, true))
            return true;
        if (word == switchWord(statusWord, false))
            return false;
        return std::nullopt;
    }
    return word == 1;
}

std::optional<int> pitchItem(quint32 word)
{
    const int item = DialMapping::harmonicPitchIndex(word);
    // harmonicPitchIndex returns a negative index for a word the table lacks, which becomes
    // nullopt.
    return item >= 0 ? std::optional<int>(item) : std::nullopt;
}

quint32 readBackScale(int statusWord)
{
    return WordRules::isStepped(statusWord) ? WordRules::stepCount(statusWord)
                                            : DialMapping::kDialWordScale;
}

DialShown dialShown(int statusWord, quint32 word)
{
    const quint32 scale = readBackScale(statusWord);
    DialShown shown;
    shown.echo = DialMapping::WordForReportedValue(word, scale);
    // A stepped dial's record can hold a dial word (a preset saved right after turning it):
    // it is shown where it was turned.
    const bool dialWord
        = scale != DialMapping::kDialWordScale && word > scale && word <= WordRules::kMaxDialWord;
    shown.angle
        = DialMapping::ValueToDialAngle(word, dialWord ? DialMapping::kDialWordScale : scale);
    return shown;
}

bool needsTuning(int statusWord)
{
    return kindOf(statusWord) == Kind::NoteCut;
}

} // namespace ParameterControls
