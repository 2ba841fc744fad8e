#pragma once

#include <QtGlobal>

#include <optional>

// What kind of control each of the nineteen parameters has on the effect window, the word a
// control sends, and how a control shows a word the pedal reports or a preset holds. Both the
// window and the tests read these rules from here, so a word always looks the same.
namespace ParameterControls {

enum class Kind {
    Dial, // twelve dials: dial words, or step indices for Low Pass, High Pass and Range
    Switch, // Wave, Split, Limit Range UP, Noise Gate Status: always send
    NoteCut, // the two note-cut boxes: need a tuning, silent while loading
    PitchList, // the harmonic pitch: an item of DialMapping::HarmonicPitchTable
};
Kind kindOf(int statusWord);

// The word a switch or box sends when turned on or off: Wave 0x400000 and 0x600000, the
// others 1 and 0.
quint32 switchWord(int statusWord, bool on);
// The state a switch or box shows for a word. Wave and Split know only their own two words
// and keep their state for any other; the others are on exactly for 1.
std::optional<bool> switchState(int statusWord, quint32 word);

// The pitch list's item for a word; nothing (the list keeps its item) for a word the table
// does not hold.
std::optional<int> pitchItem(quint32 word);

// The read-back scale of a dial: DialMapping::kDialWordScale, or the step count of a dial
// the pedal reports as a step index.
quint32 readBackScale(int statusWord);

// Where a dial shows a word, and the word the dial sends back when it moves there.
struct DialShown {
    int angle = 0;
    // The word itself for a dial word, the dial word of the step for a step index; nothing
    // for a stepped dial's dial word, which it shows where it was turned and does not echo.
    std::optional<quint32> echo;
};
DialShown dialShown(int statusWord, quint32 word);

// The note-cut parameters work on the notes of a tuning: they need one chosen first.
bool needsTuning(int statusWord);

} // namespace ParameterControls
