#include "updatewindow/UpdateMenu.h"

#include "platform/Dialogs.h"

#include "editor/SettingsFiles.h"
#include "app/TformMain.h"
#include "update/SoftwareUpdates.h"
#include "updatewindow/TformNewVersionMsg.h"
#include "update/UpdateTexts.h"

#include <QAction>

UpdateMenu::UpdateMenu(TformMain &main, TformNewVersionMsg &notice, SoftwareUpdates &updates,
    SettingsFiles &settings, Dialogs &dialogs)
    : m_main(main), m_notice(notice), m_updates(updates), m_settings(settings), m_dialogs(dialogs)
{
    connect(&main.TimerCheckWebVersion, &QTimer::timeout, this,
        &UpdateMenu::checkmostrecentversiononwebsite);
    connect(&updates.versionCheck(), &VersionCheck::finished, this, &UpdateMenu::showOutcome);
    connect(main.menuShowUpdateMsg, &QAction::triggered, this, &UpdateMenu::menuShowUpdateMsgClick);
    connect(main.menuUpdateNow, &QAction::triggered, this,
        [this] { m_updates.updateNow(); });
    // Closing the editor ends a request under way at once: a download that trickles would
    // otherwise keep it alive.
    connect(&main, &TformMain::closing, this, [this] { m_updates.stop(); });
}

void UpdateMenu::checkmostrecentversiononwebsite()
{
    // Once per start.
    m_main.TimerCheckWebVersion.stop();
    if (!m_updates.versionCheck().start(m_main.currentAppVersion))
        m_main.menuNewAppVersion->setText(UpdateTexts::kNoUpdateServer);
}

void UpdateMenu::showOutcome(VersionCheck::Outcome outcome)
{
    switch (outcome) {
    case VersionCheck::Outcome::Newer:
        m_main.menuNewAppVersion->setText(m_main.menuNewAppVersion->text() + QLatin1Char(' ')
            + m_updates.versionCheck().newAppVersion());
        if (m_main.ShowUpdateMessage)
            m_notice.show();
        m_main.menuUpdateNow->setEnabled(true);
        break;
    case VersionCheck::Outcome::NotNewer:
        m_main.menuNewAppVersion->setText(UpdateTexts::kNoUpdateAvailable);
        m_main.menuUpdateNow->setEnabled(false);
        break;
    case VersionCheck::Outcome::Failed:
        // The player was told why; the menu keeps its start-up captions.
        break;
    }
}

void UpdateMenu::menuShowUpdateMsgClick()
{
    // The item has toggled its tick already; the choice takes effect at the next start.
    if (!m_settings.settingExists(SettingsFiles::ShowMessageVersionFile))
        return;
    if (const QString failure = m_settings.writeYesNo(
            SettingsFiles::ShowMessageVersionFile, m_main.menuShowUpdateMsg->isChecked());
        !failure.isEmpty())
        m_dialogs.message(failure);
}
