#include "session/Sound.h"

#include "fx/ParameterTable.h"
#include "fx/WordRules.h"

QString Sound::problem(int statusWord, quint32 word)
{
    return WordRules::problem(statusWord, word);
}

QString Sound::firstProblem() const
{
    for (int k = 0; k < kWords; ++k) {
        const QString why = problem(k, word(k));
        if (!why.isEmpty())
            return ParameterTable::nameOf(k) + QStringLiteral(": ") + why;
    }
    return {};
}

QList<Sound::Write> Sound::writesTo(const Sound &target) const
{
    using PT = ParameterTable;
    // The order in which the effect window sets its controls from a preset.
    constexpr int kOrder[] = { PT::Dry, PT::SubMix, PT::Minus1Oct, PT::Minus2Oct, PT::Wave,
        PT::LowPass, PT::HighPass, PT::FirstHarmonic, PT::Split, PT::Range, PT::InputLevel,
        PT::WaveClip, PT::FirstHarmonicPitch, PT::DominantNotesCut, PT::HighNotesCut, PT::DryHPF,
        PT::LimitRangeUP, PT::NoiseGateStatus, PT::NoiseGateThreshold };
    static_assert(std::size(kOrder) == kWords);
    QList<Write> writes;
    for (int k : kOrder) {
        if (word(k) != target.word(k))
            writes.append({ k, WordRules::wordToSend(k, target.word(k)) });
    }
    return writes;
}
