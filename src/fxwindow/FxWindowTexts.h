/*
 * Holds every text the effect settings window shows or logs, as inline constants. These are
 * captions, list items, tooltips, messages to the player and log prefixes. Hints of several lines
 * are joined with CR LF by joinLines when the constants are initialised. Several lists are tied to
 * index arithmetic in the window. The tuning list's item index is the stored tuning number, the
 * semitone list's zero sits at kSemitoneZeroItem, and the assignment lists put "Not Assigned" at
 * index 0.
 */
#pragma once

#include <QString>
#include <QStringList>

// Every text the effect settings window shows or logs, in one place so tests can name them.
namespace FxWindowTexts {

// Hint texts break their lines with CR LF.
inline const QString kLineBreak = QStringLiteral("\r\n");

// Puts kLineBreak only between lines: {"a", "b"} becomes "a\r\nb" with no trailing break.
// kLineBreak is defined above this function, so it is initialised before the hints below use it.
inline QString joinLines(const QStringList &lines)
{
    return lines.join(kLineBreak);
}

// The window's title until something else sets it.
inline const QString kInitialCaption = QStringLiteral("Form1");

// Dial captions.
inline const QString kDry = QStringLiteral("Dry");
inline const QString kMinus1Oct = QStringLiteral("-1 OCT");
inline const QString kSubMix = QStringLiteral("Sub Mix");
inline const QString kMinus2Oct = QStringLiteral("-2 OCT");
inline const QString kLowPass = QStringLiteral("Low Pass");
inline const QString kHighPass = QStringLiteral("High Pass");
inline const QString kRange = QStringLiteral("Range");
inline const QString kDryHPF = QStringLiteral("Dry HPF");
inline const QString kInputLevel = QStringLiteral("Input Level");
inline const QString kWaveClip = QStringLiteral("Wave Clip");
inline const QString kFirstHarmonic = QStringLiteral("1st Harmonic");
inline const QString kThreshold = QStringLiteral("Threshold");

// Switches, lists, boxes and frames.
inline const QString kWave = QStringLiteral("Wave");
inline const QString kSplit = QStringLiteral("Split");
inline const QString kBypass = QStringLiteral("Bypass");
inline const QString kLimitRange = QStringLiteral("Limit Range");
inline const QString kHarmonicPitch = QStringLiteral("Harmonic Pitch");
inline const QString kDominantNotesCut = QStringLiteral("Dominant Notes Cut");
inline const QString kHighNotesCut = QStringLiteral("High Notes Cut");
inline const QString kSemitones = QStringLiteral("Semitones");
inline const QString kNoiseGateFrame = QStringLiteral("Noise Gate");
inline const QString kTrackingFrame = QStringLiteral("Tracking Functions");
inline const QString kAssignFrame = QStringLiteral("Assign Controls");

// The window stores the chosen index as the current tuning. Index 0, "No Tuning Selected", is the
// value that the note-cut and assignment checks refuse.
inline const QStringList kGuitarTunings {
    QStringLiteral("No Tuning Selected"),
    QStringLiteral("Standard (EADGBE)"),
    QStringLiteral("Drop D (DADGBE)"),
    QStringLiteral("DADGAD"),
    QStringLiteral("open D (DADF#AD)"),
    QStringLiteral("Blues G (DGDGBD)"),
    QStringLiteral("Open A (EAC#EAE)"),
    QStringLiteral("Open C (CGCGCE)"),
    QStringLiteral("Bass Guitar"),
};
// Nine items from -5 to +3. The window parses the chosen item's text as the semitone variation, so
// each text is its own value.
inline const QStringList kSemitoneItems { QStringLiteral("-5"), QStringLiteral("-4"),
    QStringLiteral("-3"), QStringLiteral("-2"), QStringLiteral("-1"), QStringLiteral("0"),
    QStringLiteral("+1"), QStringLiteral("+2"), QStringLiteral("+3") };
// The index of "0": -5 to -1 take indices 0 to 4. The window maps a variation v to item v + 5. For
// example, -1 gives item 4, and +3 gives item 8, the last.
inline constexpr int kSemitoneZeroItem = 5;

// Assignment lists and footswitch choice.
inline const QString kNotAssigned = QStringLiteral("Not Assigned");
inline const QString kControlI = QStringLiteral("Control I");
inline const QString kControlII = QStringLiteral("Control II");
inline const QString kControlIII = QStringLiteral("Control III");
inline const QString kControlIV = QStringLiteral("Control IV");
inline const QString kRemoteFootswitch = QStringLiteral("Remote Footswitch");
// Reuses kNotAssigned, so index 0 means unassigned here as in the control lists.
inline const QStringList kRemoteItems { kNotAssigned, QStringLiteral("Bypass"),
    QStringLiteral("Preset") };
// The trailing colons suit their use as row labels, with the radio buttons beside them.
inline const QString kFootswitchShortPress = QStringLiteral("Footswitch Short Press:");
inline const QString kFootswitchLongPress = QStringLiteral("Footswitch Long Press:");
inline const QString kChangePreset = QStringLiteral("Change Preset");

// Hints.
inline const QString kHint1stHarmonic = QStringLiteral("Set the level of the first harmonic.");
// Its range matches the 25 items the form builds for the pitch list.
inline const QString kHintHarmonicPitch
    = QStringLiteral("Set the pitch of the first harmonic from -12 to +12 semitones");
// Two lines, joined with CR LF.
inline const QString kHintDominantNoteCut = joinLines({
    QStringLiteral("Improves tracking on lowest chord (E-open chord in standard tuning) when "
                   "RANGE is set high."),
    QStringLiteral("Make sure to choose the right tuning for your instrument before applying "
                   "this parameter."),
});
inline const QString kHintHighNoteCut = joinLines({
    QStringLiteral("Reduces undesired tracking and noise on specific notes (e.g., open G string "
                   "and first frets in standard tuning)"),
    QStringLiteral("Ensure your instrument is set to the correct tuning before applying this "
                   "parameter."),
});
inline const QString kHintInputLevel = joinLines({
    QStringLiteral("Set the input signal level for the octave-down effect. This does not affect "
                   "the dry signal."),
    QStringLiteral("Adjust if you hear excessive distortion in the sub. By default, it is set to "
                   "the max position."),
});
inline const QString kHintGuitarTuning = joinLines({
    QStringLiteral("Select the tuning of your instrument and the pitch variation"),
    QStringLiteral("in the box below. Example:"),
    QStringLiteral("- if you play in standard tuning 1 half-step down select standard tuning and "
                   "-1 Pitch."),
    QStringLiteral("- if you play in standard tuning and use capo on 3rd fret select standard "
                   "tuning and +3 Pitch."),
});
// Its range matches kSemitoneItems.
inline const QString kHintSemitones
    = QStringLiteral("Select the pitch variation in semitones from -5 to +3");
inline const QString kHintDryHPF = QStringLiteral("Filters low frequencies from the dry signal");
inline const QString kHintLimitRange = QStringLiteral("Limit the tracking range on higher notes.");
inline const QString kHintNoiseGateStatus = QStringLiteral("Turn ON the noise gate");
// A single line with no CR LF.
inline const QString kHintNoiseGateThreshold
    = QStringLiteral("Set the level where the noise gate starts. When set to minimum, the Noise "
                     "Gate is OFF. Turn it up to activate the gate and set the desired "
                     "threshold.");

// Messages to the player.
inline const QString kNoteCutNeedsTuning
    = QStringLiteral("Set a tuning before using this parameter");
// Shown when a note-cut parameter is chosen for a control while the tuning is 0. The window then
// resets that list to item 0.
inline const QString kAssignNeedsTuning
    = QStringLiteral("No tuning selected, Select a tuning before assigning this parameter");

// Log lines (each followed by its value).
inline const QString kLogRightClick = QStringLiteral("Right mouse button clicked!");
// The mode is appended in decimal.
inline const QString kLogFootswitchMode = QStringLiteral("Footswitch Mode: ");
inline const QString kLogCurrentTuning = QStringLiteral("Current Tuning: ");
// The variation byte is appended as two hex digits, so -1 is logged as the digits of 255.
inline const QString kLogSemitones = QStringLiteral("Semitones variation: ");
// Followed by the message's character count halved, the byte count of its hex text. For example,
// 20 characters log as 10.
inline const QString kLogAssignLength = QStringLiteral("lenght of assign message in bytes: ");
inline const QString kLogAssignMessage = QStringLiteral("assign message: ");
// Followed by the hex text of the footswitch command.
inline const QString kLogFootswitchMessage = QStringLiteral("footswitch behaviour message: ");

} // namespace FxWindowTexts
