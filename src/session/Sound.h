#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

class ParameterTable;

// The nineteen parameter words of one sound, in status word order (ParameterTable::StatusWord):
// what the pedal reports in its status block and what a preset file holds.
class Sound {
public:
    static constexpr int kWords = 19;
    using Words = std::array<quint32, kWords>;

    Sound() = default;
    explicit Sound(const Words &words) : m_words(words) { }

    quint32 word(int statusWord) const { return m_words.at(std::size_t(statusWord)); }
    void setWord(int statusWord, quint32 word) { m_words.at(std::size_t(statusWord)) = word; }
    const Words &words() const { return m_words; }

    // The words the nineteen parameter records hold, and those records set to this sound.
    static Sound fromRecords(const ParameterTable &parameters);
    void toRecords(ParameterTable &parameters) const;

    // The status words in the order the effect window sets its controls; writes go out in it.
    static const std::array<int, kWords> &controlOrder();

    // Why a word cannot be sent for a parameter (WordRules' reason); empty when its control
    // could send it.
    static QString problem(int statusWord, quint32 word);
    // The first word of this sound that no control could send, as "Name: reason"; empty when
    // every word could be sent.
    QString firstProblem() const;

    struct Write {
        int statusWord = 0;
        quint32 word = 0; // the word that goes out (WordRules::wordToSend)
        bool operator==(const Write &) const = default;
    };
    // The writes that turn this sound into target: one for each word that differs, in the
    // order the effect window sets its controls from a preset.
    QList<Write> writesTo(const Sound &target) const;

    bool operator==(const Sound &) const = default;

private:
    Words m_words {};
};
