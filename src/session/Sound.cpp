/*
 * Moves the nineteen parameter words of a sound between a Sound and a ParameterTable, checks words
 * against WordRules, and works out the writes that turn one sound into another, in the order the
 * effect window sets its controls.
 */
#include "session/Sound.h"

#include "fx/ParameterTable.h"
#include "fx/WordRules.h"

// Every loop here indexes the records by status word, so the two counts must match for each record
// to be read and set.
static_assert(Sound::kWords == ParameterTable::kCount);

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

Sound Sound::fromRecords(const ParameterTable &parameters)
{
    Sound sound;
    for (int k = 0; k < kWords; ++k)
        sound.setWord(k, parameters.value(k));
    return sound;
}

void Sound::toRecords(ParameterTable &parameters) const
{
    for (int k = 0; k < kWords; ++k)
        parameters.setValue(k, word(k));
}

const std::array<int, Sound::kWords> &Sound::controlOrder()
{
    using PT = ParameterTable;
    // Status word order, but for the harmonic pitch list, which sits after the Wave Clip dial.
    static constexpr std::array<int, kWords> kOrder { PT::Dry, PT::SubMix, PT::Minus1Oct,
        PT::Minus2Oct, PT::Wave, PT::LowPass, PT::HighPass, PT::FirstHarmonic, PT::Split, PT::Range,
        PT::InputLevel, PT::WaveClip, PT::FirstHarmonicPitch, PT::DominantNotesCut,
        PT::HighNotesCut, PT::DryHPF, PT::LimitRangeUP, PT::NoiseGateStatus,
        PT::NoiseGateThreshold };
    return kOrder;
}

QList<Sound::Write> Sound::writesTo(const Sound &target) const
{
    QList<Write> writes;
    // Only differing words produce a write, and the word sent is WordRules::wordToSend of the
    // target word, which need not equal the stored word; two equal sounds give an empty list.
    for (int k : controlOrder()) {
        if (word(k) != target.word(k))
            writes.append({ k, WordRules::wordToSend(k, target.word(k)) });
    }
    return writes;
}
