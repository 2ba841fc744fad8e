#pragma once

#include <QString>

// What the software updates say to the player and write to the log, in one place.
namespace UpdateTexts {

// Info menu and new-version notice.
inline const QString kNewVersionAvailable = QStringLiteral("New version available:");
inline const QString kNoUpdateAvailable = QStringLiteral("No update available");
inline const QString kNoUpdateServer = QStringLiteral("No update server configured");
inline const QString kNoticeTitle
    = QStringLiteral("A new version of the Brumo Editor is available");
inline const QString kYourVersion = QStringLiteral("Your version: ");
inline const QString kNoticeGap = QStringLiteral("     ");
inline const QString kNewVersion = QStringLiteral("New version: ");
inline const QString kUpdateNow = QStringLiteral("Update Now");
inline const QString kWhatsNew = QStringLiteral("What's New?");
inline const QString kDontShowAgain = QStringLiteral("Don't Show This Message Again");

// Version check.
inline const QString kError = QStringLiteral("Error: ");
inline const QString kCurrentAppVersionLog = QStringLiteral("currentAppVersion: ");
inline const QString kNewAppVersionLog = QStringLiteral("newAppVersion: ");
// %1: the cause.
inline const QString kVersionCheckFailed = QStringLiteral("The version check failed: %1");

// Updater.
inline const QString kUpdateQuestion = QStringLiteral(
    "This action will update the Brumo Editor to the latest version. Do you want to continue?");
inline const QString kUpdaterVersionOnServer = QStringLiteral("updater version on server: ");
inline const QString kLocalUpdaterNotFound
    = QStringLiteral("Local updater not found, proceed with download...");
inline const QString kLocalUpdaterExists = QStringLiteral("local updater exists, check version...");
inline const QString kCurrentUpdaterVersion = QStringLiteral("currentUpdaterVersion: ");
inline const QString kNewUpdaterFound
    = QStringLiteral("New version of the updater found on server, downloading the new updater...");
inline const QString kUpdaterDownloaded
    = QStringLiteral("New updater downloaded! Click OK to proceed with the update.");
inline const QString kDownloadFailed = QStringLiteral("Download failed: ");
// The progress window while the new updater comes.
inline const QString kDownloadingUpdater = QStringLiteral("Downloading the new updater...");
// The cause given with kUpdateStopped when the player cancels the download.
inline const QString kDownloadCancelled = QStringLiteral("the download was cancelled");
inline const QString kLaunchFailed
    = QStringLiteral("Failed to launch updater. Please run as administrator.");
// %1: the cause. The update stops and the editor keeps running.
inline const QString kUpdateStopped = QStringLiteral("The update was stopped: %1");

// The Debian package's update (Linux). %1: the new version.
inline const QString kDownloadingPackage = QStringLiteral("Downloading Brumo Editor %1...");
// %1: the new version, %2: the package's address.
inline const QString kNewVersionIsAt = QStringLiteral(
    "Brumo Editor %1 is ready at %2\nThis editor runs from a build folder, not from its installed "
    "package, so it does not replace itself: install that package, or build the new version "
    "from its source.");
// %1: the new version, %2: what the package holds.
inline const QString kNotThePackage
    = QStringLiteral("the package is not Brumo Editor %1 for this computer (it holds %2)");
// %1: the new version, %2: the command.
inline const QString kInstalling = QStringLiteral("Installing Brumo Editor %1: %2");
// %1: the new version.
inline const QString kInstalledRestart
    = QStringLiteral("Brumo Editor %1 is installed. Restart the editor now?");
// %1: the new version, %2: why not, %3: the command that installs it.
inline const QString kInstallByHand = QStringLiteral(
    "Brumo Editor %1 was downloaded and its signature checked, but it was not installed (%2). "
    "To install it, run:\n%3");

} // namespace UpdateTexts
