/*
 * Builds the update parts around one server and one web client, giving the launcher and the
 * package update the settings' release keys, or the maker's when none are set; Update Now goes to
 * one of the two by the shell's update kind.
 */
#include "update/SoftwareUpdates.h"

#include "platform/Shell.h"
#include "update/ReleaseSignature.h"

SoftwareUpdates::SoftwareUpdates(
    const UpdateSettings &settings, Shell &shell, Dialogs &dialogs, ConsoleLog &log)
    : m_server(settings.server),
      m_web(settings),
      m_check(m_web, m_server, log, dialogs),
      m_launcher(m_web, m_server,
          settings.releaseKeys.isEmpty() ? ReleaseSignature::makerKeys() : settings.releaseKeys,
          shell, dialogs, log),
      m_package(m_web, m_server,
          settings.releaseKeys.isEmpty() ? ReleaseSignature::makerKeys() : settings.releaseKeys,
          shell, dialogs, log),
      m_shell(shell)
{
}

void SoftwareUpdates::updateNow()
{
    if (m_launcher.running() || m_package.running())
        return;
    // The package update gets the version the last check learnt.
    if (m_shell.updateKind() == Shell::UpdateKind::UpdaterProgram)
        m_launcher.LaunchUpdater();
    else
        m_package.start(m_check.newAppVersion());
}

void SoftwareUpdates::stop()
{
    m_launcher.stop();
    m_package.stop();
    m_check.stop();
    m_web.endAll();
}
