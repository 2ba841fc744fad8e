/*
 * Checks whether a parameter word may be sent and converts stepped-dial words before sending.
 * problem() picks a rule by parameter. Switch-like parameters must hold one of their two switch
 * words, and the harmonic pitch must be one of DialMapping's list words. Any other known parameter
 * only needs a word no larger than kMaxDialWord. wordToSend() turns a Low Pass, High Pass or Range
 * step index into the dial word for that step and passes every other word through unchanged.
 */
#include "fx/WordRules.h"
#include "platform/HexText.h"

#include "fx/DialMapping.h"
#include "fx/ParameterTable.h"

namespace WordRules {

namespace {

using PT = ParameterTable;


// Empty when word is exactly one of the two switch words; any other word yields a sentence naming
// both words as eight hex digits.
QString onOffProblem(int statusWord, quint32 word, quint32 on, quint32 off)
{
    if (word == on || word == off)
        return {};
    return QStringLiteral("which the %1 control never sends (%2 or %3)")
        .arg(PT::nameOf(statusWord), hexText(off, 8), hexText(on, 8));
}

} // namespace

bool isStepped(int statusWord)
{
    return statusWord == PT::LowPass || statusWord == PT::HighPass || statusWord == PT::Range;
}

quint32 stepCount(int statusWord)
{
    switch (statusWord) {
    case PT::LowPass:
        return DialMapping::kLowPassSteps;
    case PT::HighPass:
        return DialMapping::kHighPassSteps;
    case PT::Range:
        return DialMapping::kRangeSteps;
    default:
        // Non-stepped parameters report zero steps.
        return 0;
    }
}

quint32 wordToSend(int statusWord, quint32 word)
{
    // Steps run from 0 to stepCount inclusive, so a word equal to the step count is still a step
    // index. Only larger words pass through as dial words. isStepped is tested first, so the zero
    // count of other parameters is never used here.
    if (isStepped(statusWord) && word <= stepCount(statusWord))
        return DialMapping::StepToDialWord(word, stepCount(statusWord));
    return word;
}

QString problem(int statusWord, quint32 word)
{
    switch (statusWord) {
    case PT::Wave:
        return onOffProblem(statusWord, word, 0x400000, 0x600000);
    case PT::Split:
    case PT::DominantNotesCut:
    case PT::HighNotesCut:
    case PT::LimitRangeUP:
    case PT::NoiseGateStatus:
        return onOffProblem(statusWord, word, 1, 0);
    case PT::FirstHarmonicPitch:
        // A negative index means the word is not in the pitch list.
        if (DialMapping::harmonicPitchIndex(word) >= 0)
            return {};
        return QStringLiteral("which is not one of the %1 list's words")
            .arg(PT::nameOf(statusWord));
    default:
        break;
    }
    // Reached only by parameters none of the cases above matched. An unknown index is refused
    // whatever the word.
    if (statusWord < 0 || statusWord >= PT::kCount)
        return QStringLiteral("which belongs to no parameter");
    // A dial's word, or for a stepped dial its step index or dial word.
    if (word <= kMaxDialWord)
        return {};
    return QStringLiteral("beyond the %1 dial's words (%2 to %3)")
        .arg(PT::nameOf(statusWord), hexText(0, 8), hexText(kMaxDialWord, 8));
}

} // namespace WordRules
