/*
 * Turns the Backup Pedal and Restore Pedal items, and the backup and restore around a firmware
 * upgrade, into runs of a PedalBackup built fresh from the editor's shared objects each time. Each
 * action first checks that the pedal is linked and idle. It then flushes a pending dial so the
 * latest value is included, runs PedalBackup, tells the player how it went and resumes the
 * session's polling. After a restore, the caller's status request has every window show what the
 * pedal holds. backupBeforeUpgrade leaves polling to its caller, which resumes it when the upgrade
 * is dropped.
 */
#include "app/PedalBackupMenu.h"

#include "editor/EditorContext.h"
#include "editor/SettingsFiles.h"
#include "firmware/FirmwareImage.h"
#include "platform/Dialogs.h"
#include "session/LinkSession.h"
#include "session/PedalSession.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

const QString PedalBackupMenu::kBackedUp
    = QStringLiteral("The pedal's sound and settings were backed up to %1");
const QString PedalBackupMenu::kRestored
    = QStringLiteral("The pedal holds the sound and settings of the backup %1");
const QString PedalBackupMenu::kChooseTitle = QStringLiteral("Restore Pedal: choose a backup");
const QString PedalBackupMenu::kChooseFilter = QStringLiteral("Backup settings (settings.txt)");
// %1 takes the text from failure(), so the reason comes first and the question after it.
const QString PedalBackupMenu::kUpgradeWithoutBackup = QStringLiteral(
    "%1\nThe pedal's sound and settings could not be backed up before the firmware upgrade. "
    "Upgrade without a backup?");
const QString PedalBackupMenu::kNothingToBackUp = QStringLiteral(
    "The pedal is waiting in its bootloader, where its sound and settings cannot be read: this "
    "firmware upgrade runs without a backup.");
const QString PedalBackupMenu::kAskRestoreAfterUpgrade
    = QStringLiteral("Restore sound and settings from the backup?");

namespace {

// Why a backup failed, ending with the fact that none was made.
QString failure(const PedalBackup::Result &result)
{
    // The other reasons say so themselves.
    if (result.outcome == PedalBackup::Outcome::NoStatus)
        return result.reason + QStringLiteral(" No backup was made.");
    return result.reason;
}

} // namespace

PedalBackupMenu::PedalBackupMenu(
    const Controls &controls, RequestStatus requestStatus, EditorContext &context, QObject *parent)
    : QObject(parent),
      m_controls(controls),
      m_requestStatus(std::move(requestStatus)),
      m_context(context)
{
    connect(m_controls.menuBackupPedal, &QAction::triggered, this,
        &PedalBackupMenu::menuBackupPedalClick);
    connect(m_controls.menuRestorePedal, &QAction::triggered, this,
        &PedalBackupMenu::menuRestorePedalClick);
}

// Each PedalBackup gets the link objects by reference and a function that prepares parameter
// addresses from a status block for the newest carried firmware. That version is read once and
// passed both into the function and as the last field.
PedalBackup::Objects PedalBackupMenu::objects()
{
    EditorContext &c = m_context;
    const int latest = FirmwareImage::latestCarriedVersion();
    return { c.transport, c.exchange, c.link, c.session, c.statusRequest, c.parameters, c.writer,
        c.log, c.dialogs,
        [&c, latest](const StatusBlock &block, QString *why) {
            return prepareParameterAddresses(
                block, latest, c.resourceLines, c.resources, c.parameters, c.log, why);
        },
        latest };
}

bool PedalBackupMenu::pedalFree() const
{
    return m_context.session.isLinked() && !m_context.session.isBusy();
}

QString PedalBackupMenu::backupFolder() const
{
    return QDir(m_context.settings.productFolder()).filePath(PedalBackup::kFolderName);
}

void PedalBackupMenu::menuBackupPedalClick()
{
    if (!pedalFree())
        return;
    // A dial turned a moment ago is part of what the player means to keep.
    m_context.writer.flushPendingDial();
    const PedalBackup::Result result
        = PedalBackup(objects()).backup(m_context.settings.productFolder());
    if (result.ok())
        m_context.dialogs.message(kBackedUp.arg(QDir::toNativeSeparators(result.folder)));
    else
        m_context.dialogs.message(failure(result));
    // Polling resumes whether or not the backup worked.
    m_context.session.resumePolling();
}

void PedalBackupMenu::menuRestorePedalClick()
{
    if (!pedalFree())
        return;
    const QString chosen
        = m_context.dialogs.openFileName(kChooseTitle, kChooseFilter, backupFolder());
    if (chosen.isEmpty())
        return;
    // The dialog ran its own event loop: the pedal may have gone meanwhile.
    if (!pedalFree())
        return;
    // The restore works on a folder: the chosen settings.txt only picks which backup folder is
    // read.
    restore(QFileInfo(chosen).absolutePath(), PedalBackup::Confirm::Ask);
}

void PedalBackupMenu::restore(const QString &folder, PedalBackup::Confirm confirm)
{
    m_context.writer.flushPendingDial();
    const PedalBackup::Result result = PedalBackup(objects()).restore(folder, confirm);
    // A cancelled restore shows no message and asks for no status, only resuming polling.
    if (result.outcome == PedalBackup::Outcome::Cancelled) {
        m_context.session.resumePolling();
        return;
    }
    if (result.ok())
        m_context.dialogs.message(kRestored.arg(QDir::toNativeSeparators(result.folder)));
    else
        m_context.dialogs.message(result.reason);
    // Whatever reached the pedal, every window now shows what it holds.
    if (m_context.session.isLinked() && !m_context.session.lineLost())
        m_requestStatus();
    // Polling resumes on every path that gets here, whether or not a status could be asked for.
    m_context.session.resumePolling();
}

PedalBackupMenu::UpgradeBackup PedalBackupMenu::backupBeforeUpgrade()
{
    m_context.writer.flushPendingDial();
    const PedalBackup::Result result
        = PedalBackup(objects()).backup(m_context.settings.productFolder());
    // On success the player is asked nothing, and the folder is kept for the restore offered after
    // the upgrade.
    if (result.ok())
        return { true, result.folder };
    const bool proceed = m_context.dialogs.confirm(kUpgradeWithoutBackup.arg(failure(result)))
        == Dialogs::Answer::Yes;
    // A failed backup returns an empty folder, so no restore is offered later even when proceed is
    // true.
    return { proceed, QString() };
}

void PedalBackupMenu::offerRestore(const QString &folder)
{
    if (!pedalFree())
        return;
    if (m_context.dialogs.confirm(kAskRestoreAfterUpgrade) != Dialogs::Answer::Yes)
        return;
    // The question ran the event loop, so the pedal is checked again before anything is sent.
    if (!pedalFree())
        return;
    // Asked rather than Ask, since the question was just put above.
    restore(folder, PedalBackup::Confirm::Asked);
}
