#include "app/FirmwareUpgradeMenu.h"

#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "session/LinkSession.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

FirmwareUpgradeMenu::FirmwareUpgradeMenu(
    const Controls &controls, Callbacks callbacks, EditorContext &context, QWidget *window)
    : QObject(window),
      m_controls(controls),
      m_callbacks(std::move(callbacks)),
      m_context(context),
      m_window(window)
{
    m_controls.menuFirmwareUpgradeMode->setCheckable(true);
    connect(m_controls.menuFirmwareUpgradeMode, &QAction::triggered, this,
        &FirmwareUpgradeMenu::menuFirmwareUpgradeModeClick);
    connect(m_controls.menuStartFirmwareUpgrade, &QAction::triggered, this,
        &FirmwareUpgradeMenu::menuStartFirmwareUpgradeClick);
    connect(m_controls.chkFirmwareUpgradeMode, &QCheckBox::toggled, this,
        &FirmwareUpgradeMenu::chkFirmwareUpgradeModeChange);
}

void FirmwareUpgradeMenu::setFirmwareWindow(TformFirmwareUpgrade *window)
{
    m_firmware = window;
    connect(window, &TformFirmwareUpgrade::upgradeCompleted, this,
        &FirmwareUpgradeMenu::upgradeCompleted);
    connect(window, &TformFirmwareUpgrade::upgradeRunning, this,
        &FirmwareUpgradeMenu::setUpgradeRunning);
}

void FirmwareUpgradeMenu::chkFirmwareUpgradeModeChange(bool checked)
{
    m_context.session.setUpgradeMode(checked);
}

void FirmwareUpgradeMenu::menuFirmwareUpgradeModeClick()
{
    LinkSession &session = m_context.session;
    QAction *mode = m_controls.menuFirmwareUpgradeMode;
    if (m_firmware && m_firmware->isUpgrading()) {
        mode->setChecked(session.upgradeMode());
        return;
    }
    // The item toggled itself before this runs.
    if (!mode->isChecked()) {
        if (session.isBusy()) {
            mode->setChecked(session.upgradeMode());
            return;
        }
        session.leaveUpgradeMode();
        m_controls.menuStartFirmwareUpgrade->setEnabled(false);
        return;
    }
    switch (session.enterUpgradeMode(m_context.state.DeviceFirmwareVersion)) {
    case LinkSession::UpgradeEntry::Refused:
        mode->setChecked(session.upgradeMode());
        break;
    case LinkSession::UpgradeEntry::Declined:
        mode->setChecked(false);
        break;
    case LinkSession::UpgradeEntry::Connected:
        showBootloaderConnected();
        m_controls.menuFirmwareUpgrade->setEnabled(true);
        break;
    case LinkSession::UpgradeEntry::Legacy:
    case LinkSession::UpgradeEntry::AwaitLink:
    case LinkSession::UpgradeEntry::Dropped:
    case LinkSession::UpgradeEntry::NotConnected:
        break;
    }
}

void FirmwareUpgradeMenu::showBootloaderConnected()
{
    m_controls.menuStartFirmwareUpgrade->setEnabled(true);
    m_controls.btnRequest->setEnabled(false);
    m_controls.btnUpload->setEnabled(false);
}

void FirmwareUpgradeMenu::menuStartFirmwareUpgradeClick()
{
    if (!m_firmware || m_context.session.isBusy())
        return;
    m_context.session.stopPolling();
    m_firmware->show();
    m_firmware->raise();
}

void FirmwareUpgradeMenu::upgradeCompleted()
{
    // The new firmware runs: the mode, and the legacy path with it, ends here.
    m_context.session.upgradeCompleted();
    m_callbacks.requestStatus();
    m_context.session.startPolling();
    m_controls.menuFirmwareUpgradeMode->setChecked(false);
    m_controls.menuStartFirmwareUpgrade->setEnabled(false);
    m_context.session.setUpgradeMode(false);
    m_controls.btnRequest->setEnabled(true);
    m_controls.btnUpload->setEnabled(true);
}

void FirmwareUpgradeMenu::setUpgradeRunning(bool running)
{
    // While the bootloader is being written nothing else may reach the pedal: a dial's write
    // or a status request between two chunks would land in the flash.
    m_callbacks.enableWindows(!running);
    if (!running && m_closeAfterUpgrade)
        QTimer::singleShot(0, m_window, &QWidget::close);
}

bool FirmwareUpgradeMenu::holdClose()
{
    if (!m_firmware || !m_firmware->isUpgrading())
        return false;
    if (m_firmware->askToStop())
        m_closeAfterUpgrade = true;
    return true;
}
