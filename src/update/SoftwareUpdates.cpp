#include "update/SoftwareUpdates.h"

#include "update/ReleaseSignature.h"

SoftwareUpdates::SoftwareUpdates(
    const UpdateSettings &settings, Shell &shell, Dialogs &dialogs, ConsoleLog &log)
    : m_server(settings.server),
      m_web(settings),
      m_check(m_web, m_server, log, dialogs),
      m_launcher(m_web, m_server,
          settings.releaseKeys.isEmpty() ? ReleaseSignature::makerKeys() : settings.releaseKeys,
          shell, dialogs, log)
{
}

void SoftwareUpdates::stop()
{
    m_launcher.stop();
    m_check.stop();
    m_web.endAll();
}
