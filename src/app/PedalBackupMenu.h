#pragma once

#include "link/StatusRequest.h"
#include "session/PedalBackup.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
struct EditorContext;

// Wires File > Backup Pedal and File > Restore Pedal, and the backup that goes before a firmware
// upgrade and the restore offered after it. PedalBackup does the work; this class only asks,
// tells and has the windows show what the pedal holds afterwards.
class PedalBackupMenu : public QObject {
    Q_OBJECT
public:
    static const QString kBackedUp; // %1: the folder
    static const QString kRestored; // %1: the folder
    static const QString kChooseTitle;
    static const QString kChooseFilter;
    // The backup before an upgrade failed; %1: why. Yes upgrades without one.
    static const QString kUpgradeWithoutBackup;
    // The pedal waits in its bootloader (legacy path or an upgrade cut short).
    static const QString kNothingToBackUp;
    static const QString kAskRestoreAfterUpgrade;

    struct Controls {
        QAction *menuBackupPedal = nullptr;
        QAction *menuRestorePedal = nullptr;
    };
    // The status request with what the main window makes of it.
    using RequestStatus = std::function<StatusRequest::Outcome()>;

    PedalBackupMenu(const Controls &controls, RequestStatus requestStatus, EditorContext &context,
        QObject *parent);

    void menuBackupPedalClick();
    void menuRestorePedalClick();

    // The folder of backups in the product folder.
    QString backupFolder() const;

    // Before the upgrade-mode command: backs the pedal up. When that fails the player is told
    // why and asked whether to upgrade without a backup. proceed is false when they said No;
    // folder is empty when no backup was made.
    struct UpgradeBackup {
        bool proceed = true;
        QString folder;
    };
    UpgradeBackup backupBeforeUpgrade();
    // After an upgrade whose new firmware answered: offers to put the backup back.
    void offerRestore(const QString &folder);

private:
    PedalBackup::Objects objects();
    bool pedalFree() const;
    // Restores folder, says how it went, and has every window show what the pedal now holds.
    void restore(const QString &folder, PedalBackup::Confirm confirm);

    Controls m_controls;
    RequestStatus m_requestStatus;
    EditorContext &m_context;
};
