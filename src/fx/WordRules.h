#pragma once

#include <QString>
#include <QtGlobal>

// What word each of the nineteen parameters may hold when the editor sends it: only words its
// own control could produce. A preset holding anything else is refused before a byte is sent.
namespace WordRules {

// The largest dial word: level 1023 in the word's upper bits.
inline constexpr quint32 kMaxDialWord = 0x7FE000;

// Why word cannot be sent for the parameter at statusWord (a sentence part such as "which the
// Wave switch never sends (00400000 or 00600000)"); empty when it can.
QString problem(int statusWord, quint32 word);

// Low Pass, High Pass and Range are reported as step indices (0 to their step count); a word
// above the step count is a dial word that the pedal turns into its nearest step.
bool isStepped(int statusWord);
quint32 stepCount(int statusWord);

// The word that sets a parameter to word as the editor's controls do: a stepped dial's step
// index goes out as the dial word of that step, which the pedal turns back into the step;
// every other word as it is.
quint32 wordToSend(int statusWord, quint32 word);

} // namespace WordRules
