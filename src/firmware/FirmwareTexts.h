/*
 * Fixed player-facing texts of the firmware upgrade, kept as inline constants. Most failure texts
 * end in a space so that kRunAgain can follow them, and the %n placeholders are filled by callers
 * with QString::arg.
 */
#pragma once

#include <QString>

// What the firmware upgrade shows the player and writes to the debug console.
namespace FirmwareTexts {

// Shown before the Go command is sent, so it appears even when the start is then not confirmed.
inline const QString kComplete
    = QStringLiteral("Firmware Upgrade Complete, device will now restart");
// The completion message when "Read back and compare" was not ticked.
inline const QString kCompleteNotReadBack = kComplete
    + QStringLiteral(". The new firmware was not read back from the pedal and compared.");
inline const QString kEnterUpgradeMode = QStringLiteral(
    "To enter Firmware Upgrade Mode keep SHIFT button on the pedal pressed while clicking YES.");
inline const QString kConnectSucceeded = QStringLiteral(
    "Connection to bootloader succeeded. Release SHIFT button and go to Upgrade Firmware menu and "
    "click Start Firmware Upgrade.");
inline const QString kConnectFailed = QStringLiteral("Connection to bootloader failed");
// A pedal found in its bootloader when asked for its status. %1: the newest carried firmware.
inline const QString kFoundInBootloader = QStringLiteral(
    "The pedal is waiting in its bootloader for firmware: an earlier upgrade did not finish. "
    "Open the firmware upgrade with %1 chosen?");

// Sound-behaviour messages of this editor.
inline const QString kRunAgain = QStringLiteral(
    "The pedal stays in its bootloader: choose Upgrade Firmware to run the upgrade again.");
// %1: the step, %2: attempts made
inline const QString kStepFailed = QStringLiteral(
    "The firmware upgrade stopped at %1: the pedal's bootloader did not acknowledge it after %2 "
    "attempts. ");
// %1: the chunk, %2: its address
inline const QString kReadBackMismatch = QStringLiteral(
    "The firmware upgrade stopped: chunk %1 (address 0x%2) reads back differently from the "
    "image. ");
// Used for a mismatch reported without a chunk, which is the version record.
inline const QString kVersionMismatch = QStringLiteral(
    "The firmware upgrade stopped: the version record reads back differently from what was "
    "written. ");
// Followed by kRunAgain when the player stopped between chunks.
inline const QString kStopped
    = QStringLiteral("The firmware upgrade was stopped before it finished. ");
// %1: the image name that was not found.
inline const QString kImageMissing
    = QStringLiteral("The firmware image %1 is not carried by this editor; nothing was sent.");
// %1: the image name, %2: its size, %3: kMaxImageSize.
inline const QString kImageTooLarge = QStringLiteral(
    "The firmware image %1 holds %2 bytes, more than the %3 bytes before the version record; "
    "nothing was sent.");
// Shown alone, without kRunAgain, when only the Go step failed.
inline const QString kGoFailed = QStringLiteral(
    "The firmware was written, but the pedal did not confirm that it started it. Unplug the "
    "pedal and plug it in again; if it does not start, hold SHIFT while plugging it in and run "
    "the upgrade again.");
inline const QString kUpgradeNeedsLink = QStringLiteral(
    "The pedal is no longer connected, so the firmware upgrade cannot run. Plug the pedal in "
    "again with SHIFT held, make sure Firmware Upgrade > Upgrade Mode is ticked, choose Scan and "
    "link the pedal, then choose Upgrade Firmware again.");
// A stop takes effect only at a chunk or read-back row boundary, so the question speaks of the
// current step.
inline const QString kStopQuestion = QStringLiteral(
    "A firmware upgrade is running. Stop it after the current step? The pedal then stays in its "
    "bootloader until the upgrade is run again.");

} // namespace FirmwareTexts
