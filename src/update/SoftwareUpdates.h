#pragma once

#include "update/PackageUpdate.h"
#include "update/UpdateServer.h"
#include "update/UpdaterLauncher.h"
#include "update/VersionCheck.h"
#include "update/WebClient.h"

class ConsoleLog;
class Dialogs;
class Shell;

// The software updates' program-wide objects: the server, its web client, the version check
// and the updater launch.
class SoftwareUpdates {
public:
    SoftwareUpdates(
        const UpdateSettings &settings, Shell &shell, Dialogs &dialogs, ConsoleLog &log);

    const UpdateServer &server() const { return m_server; }
    WebClient &web() { return m_web; }
    VersionCheck &versionCheck() { return m_check; }
    UpdaterLauncher &launcher() { return m_launcher; }
    PackageUpdate &packageUpdate() { return m_package; }
    // Update Now: through the updater program, or on Linux through the Debian package.
    void updateNow();
    bool updating() const { return m_launcher.running() || m_package.running(); }
    // Ends every check, download and update under way without a word: the editor is closing.
    void stop();

private:
    UpdateServer m_server;
    WebClient m_web;
    VersionCheck m_check;
    UpdaterLauncher m_launcher;
    PackageUpdate m_package;
    Shell &m_shell;
};
