#pragma once

#include "link/StatusRequest.h"

#include <QObject>

#include <functional>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QWidget;
struct EditorContext;
class TformFirmwareUpgrade;
class PedalBackupMenu;

// Wires the main window's Firmware Upgrade menu: Upgrade Mode on and off (with the connection
// to the bootloader), Start Firmware Upgrade, the end of an upgrade, and the main window held
// still while the bootloader is being written. The link's side lives in LinkSession and the
// upgrade itself in the firmware window; this class only asks, ticks and forwards.
class FirmwareUpgradeMenu : public QObject {
    Q_OBJECT
public:
    // The main window's controls this class wires and switches.
    struct Controls {
        QMenu *menuFirmwareUpgrade = nullptr;
        QAction *menuFirmwareUpgradeMode = nullptr;
        QAction *menuStartFirmwareUpgrade = nullptr;
        QCheckBox *chkFirmwareUpgradeMode = nullptr;
        QPushButton *btnRequest = nullptr;
        QPushButton *btnUpload = nullptr;
    };
    // What the main window does for this menu: the status request once the new firmware runs,
    // and enabling or disabling everything that could reach the pedal.
    struct Callbacks {
        std::function<StatusRequest::Outcome()> requestStatus;
        std::function<void(bool enabled)> enableWindows;
    };

    // window is the main window: the parent, and what closes once an upgrade it waited for ends.
    FirmwareUpgradeMenu(
        const Controls &controls, Callbacks callbacks, EditorContext &context, QWidget *window);

    // The firmware window Start Firmware Upgrade shows; set once at start-up.
    void setFirmwareWindow(TformFirmwareUpgrade *window);
    // What backs the pedal up before an upgrade and offers to restore it after; set once.
    void setBackupMenu(PedalBackupMenu *backup) { m_backup = backup; }

    void menuFirmwareUpgradeModeClick();
    void menuStartFirmwareUpgradeClick();
    void chkFirmwareUpgradeModeChange(bool checked);

    // A pedal waiting in its bootloader can be upgraded, but can neither be asked for its status
    // nor take an algorithm.
    void showBootloaderConnected();
    // The status request found the pedal waiting in its bootloader (an upgrade cut short):
    // the mode is on, and the player is offered the firmware window with the newest firmware.
    void offerRecovery();

    // Whether closing the main window has to wait for an upgrade under way. The player is asked
    // to stop it; when they agree the window closes as soon as the upgrade has ended.
    bool holdClose();

private:
    void upgradeCompleted();
    void setUpgradeRunning(bool running);

    Controls m_controls;
    Callbacks m_callbacks;
    EditorContext &m_context;
    QWidget *m_window;
    // Backs the pedal up before the upgrade-mode command; false when the player chose not to
    // upgrade without a backup.
    bool backUpFirst();
    // Forgets the backup of the upgrade that was under way.
    void forgetBackup();

    TformFirmwareUpgrade *m_firmware = nullptr;
    PedalBackupMenu *m_backup = nullptr;
    bool m_closeAfterUpgrade = false;
    // The backup made for this upgrade; empty when there is none.
    QString m_upgradeBackup;
    // Whether the player knows this upgrade runs without a backup, or one was made.
    bool m_backupSettled = false;
};
