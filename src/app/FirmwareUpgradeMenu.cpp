#include "app/FirmwareUpgradeMenu.h"

#include "app/PedalBackupMenu.h"
#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareTexts.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "platform/Dialogs.h"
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
        // A pedal left in its bootloader still needs the upgrade the backup was made for.
        if (!session.pedalInBootloader())
            forgetBackup();
        session.leaveUpgradeMode();
        m_controls.menuStartFirmwareUpgrade->setEnabled(false);
        return;
    }
    if (!backUpFirst()) {
        mode->setChecked(session.upgradeMode());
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

bool FirmwareUpgradeMenu::backUpFirst()
{
    LinkSession &session = m_context.session;
    // Only a pedal running its own firmware can be read; the others are told of at Start.
    if (!m_backup || !session.isLinked() || session.pedalInBootloader() || session.isBusy()
        || !LinkSession::upgradesByCommand(m_context.state.DeviceFirmwareVersion))
        return true;
    forgetBackup();
    const PedalBackupMenu::UpgradeBackup backup = m_backup->backupBeforeUpgrade();
    if (!backup.proceed) {
        session.resumePolling();
        return false;
    }
    m_upgradeBackup = backup.folder;
    m_backupSettled = true;
    // The backup and its question ran the event loop: the player may have turned the mode off.
    if (!m_controls.menuFirmwareUpgradeMode->isChecked()) {
        session.resumePolling();
        return false;
    }
    return true;
}

void FirmwareUpgradeMenu::forgetBackup()
{
    m_upgradeBackup.clear();
    m_backupSettled = false;
}

void FirmwareUpgradeMenu::showBootloaderConnected()
{
    m_controls.menuStartFirmwareUpgrade->setEnabled(true);
    m_controls.btnRequest->setEnabled(false);
    m_controls.btnUpload->setEnabled(false);
}

void FirmwareUpgradeMenu::offerRecovery()
{
    // The session switched the mode on when the bootloader answered: the menu says so.
    m_controls.menuFirmwareUpgradeMode->setChecked(m_context.session.upgradeMode());
    showBootloaderConnected();
    const QString newest = FirmwareImage::carriedName(FirmwareImage::latestCarriedVersion());
    if (m_context.dialogs.confirm(FirmwareTexts::kFoundInBootloader.arg(newest))
        != Dialogs::Answer::Yes)
        return;
    // The question ran the event loop: the pedal may have gone meanwhile.
    if (!m_context.session.isLinked() || !m_context.session.pedalInBootloader() || !m_firmware)
        return;
    // The window opens with the newest carried firmware chosen.
    menuStartFirmwareUpgradeClick();
}

void FirmwareUpgradeMenu::menuStartFirmwareUpgradeClick()
{
    if (!m_firmware || m_context.session.isBusy())
        return;
    if (!m_backupSettled) {
        // Said before anything is erased, once for the upgrade.
        m_context.dialogs.message(PedalBackupMenu::kNothingToBackUp);
        m_backupSettled = true;
    }
    m_context.session.stopPolling();
    m_firmware->show();
    m_firmware->raise();
}

void FirmwareUpgradeMenu::upgradeCompleted()
{
    // The new firmware runs: the mode, and the legacy path with it, ends here.
    m_context.session.upgradeCompleted();
    const StatusRequest::Outcome status = m_callbacks.requestStatus();
    m_context.session.startPolling();
    m_controls.menuFirmwareUpgradeMode->setChecked(false);
    m_controls.menuStartFirmwareUpgrade->setEnabled(false);
    m_context.session.setUpgradeMode(false);
    m_controls.btnRequest->setEnabled(true);
    m_controls.btnUpload->setEnabled(true);
    const QString backup = m_upgradeBackup;
    forgetBackup();
    if (m_backup && !backup.isEmpty() && status == StatusRequest::Outcome::Read)
        m_backup->offerRestore(backup);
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
