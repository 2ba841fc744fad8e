/*
 * Checks the main window's Backup and Restore menu items against a simulated pedal. The items are
 * enabled only while linked. A backup writes one complete folder under the product folder and
 * reports it, while a full disk yields one message and no folder. A restore asks first, puts the
 * pedal back and refreshes the windows. The helpers set the pedal's stored bytes directly and list
 * the backups' folder; each test also checks that the session polls again afterwards.
 */
#include "app/EditorApp.h"
#include "app/PedalBackupMenu.h"
#include "app/TformMain.h"
#include "editor/EditorContext.h"
#include "fx/ParameterTable.h"
#include "link/bridges/SimulatedBridge.h"
#include "session/LinkSession.h"
#include "session/PedalBackup.h"
#include "session/Sound.h"
#include "session/StatusBlock.h"
#include "settings/SettingsCommands.h"
#include "support/EditorHarness.h"
#include "support/FullDisk.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QtTest>

namespace {

// A sound every control could send; the stepped dials hold step indices, as reported.
const Sound::Words kWords { 0x100000, 0x200000, 0x300000, 0x000000, 0x600000, 7, 3, 0x7FE000, 1, 4,
    0x500000, 0x455558, 0x002000, 1, 1, 0x010000, 1, 1, 0x030000 };

// Sets one stored byte of the pedal's EEPROM.
void storeByte(SimulatedPedal &pedal, int offset, quint8 value)
{
    // The simulator is set by whole image, so one byte is changed in a copy that is then set back.
    QByteArray eeprom = pedal.eeprom();
    eeprom[offset] = char(value);
    pedal.setEeprom(eeprom);
}

// Sets the pedal's sound and a few stored settings that the main window ticks.
void holdValues(SimulatedPedal &pedal, const Sound::Words &words, quint8 instrument, quint8 midi)
{
    // Tuning is always 2, so only the sound, instrument and MIDI channel vary between calls.
    for (int k = 0; k < Sound::kWords; ++k)
        pedal.setParameterWord(k, words[std::size_t(k)]);
    storeByte(pedal, SimulatedPedal::kEeInstrument, instrument);
    storeByte(pedal, SimulatedPedal::kEeMidiChannel, midi);
    storeByte(pedal, SimulatedPedal::kEeTuning, 2);
}

StatusBlock statusOf(const SimulatedPedal &pedal)
{
    return *StatusBlock::decode(pedal.statusValues());
}

QStringList backups(const QString &productFolder)
{
    return QDir(QDir(productFolder).filePath(PedalBackup::kFolderName))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT

private slots:
    void itemsNeedALinkedPedal();
    void backupWritesAWholeFolder();
    void failedBackupSaysWhy();
    void restorePutsBackAChangedPedal();
    void restoreCancelledSendsNothing();
};

void TestBackupWindow::itemsNeedALinkedPedal()
{
    // Starting without linking leaves both items off; linking turns them on and disconnecting
    // turns them off again.
    LinkedEditor e;
    e.start();
    TformMain &main = e.main();
    QVERIFY(!main.menuBackupPedal->isEnabled());
    QVERIFY(!main.menuRestorePedal->isEnabled());
    e.link();
    QVERIFY(main.menuBackupPedal->isEnabled());
    QVERIFY(main.menuRestorePedal->isEnabled());
    main.menuDisconnect->trigger();
    QVERIFY(!main.menuBackupPedal->isEnabled());
    QVERIFY(!main.menuRestorePedal->isEnabled());
}

void TestBackupWindow::backupWritesAWholeFolder()
{
    LinkedEditor e;
    QVERIFY(e.startLinked());
    holdValues(e.pedal(), kWords, SettingsCommands::kInstrumentLow, 5);
    const StatusBlock held = statusOf(e.pedal());
    ScriptedDialogs &dialogs = e.editor.dialogs;
    // Clearing drops the messages from linking, so the backup's report is the only message left.
    dialogs.clear();

    e.main().menuBackupPedal->trigger();
    // Exactly one folder is made. Its name depends on the clock, so it is taken from the listing.
    const QStringList made = backups(e.editor.productFolder());
    QCOMPARE(made.size(), 1);
    const QString folder
        = QDir(e.editor.productFolder()).filePath(PedalBackup::kFolderName + '/' + made.at(0));
    QCOMPARE(dialogs.messages(),
        QStringList { PedalBackupMenu::kBackedUp.arg(QDir::toNativeSeparators(folder)) });
    QString why;
    const std::optional<PedalBackup::Contents> contents = PedalBackup::readFolder(folder, &why);
    QVERIFY2(contents, qPrintable(why));
    QCOMPARE(contents->sound.words(), kWords);
    QCOMPARE(contents->settings, PedalBackup::settingsOf(held));
    QCOMPARE(contents->eeprom, e.pedal().eeprom());
    QVERIFY(e.editor.app->context().session.isPolling());
}

void TestBackupWindow::failedBackupSaysWhy()
{
    LinkedEditor e;
    QVERIFY(e.startLinked());
    ScriptedDialogs &dialogs = e.editor.dialogs;
    dialogs.clear();
    {
        // Files can still be created under FullDisk, so a folder would remain unless the failed
        // backup removes it.
        const FullDisk full;
        e.main().menuBackupPedal->trigger();
    }
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY2(dialogs.messages().at(0).contains(QStringLiteral("No backup was made")),
        qPrintable(dialogs.messages().at(0)));
    QVERIFY(backups(e.editor.productFolder()).isEmpty());
    QVERIFY(e.editor.app->context().session.isPolling());
}

void TestBackupWindow::restorePutsBackAChangedPedal()
{
    LinkedEditor e;
    QVERIFY(e.startLinked());
    TformMain &main = e.main();
    EditorContext &context = e.editor.app->context();
    holdValues(e.pedal(), kWords, SettingsCommands::kInstrumentLow, 5);
    const StatusBlock held = statusOf(e.pedal());
    main.menuBackupPedal->trigger();
    const QStringList made = backups(e.editor.productFolder());
    QCOMPARE(made.size(), 1);
    const QString folder
        = QDir(e.editor.productFolder()).filePath(PedalBackup::kFolderName + '/' + made.at(0));

    // The pedal then holds other values, and the windows show them.
    const SimulatedPedal fresh;
    Sound::Words other {};
    for (int k = 0; k < Sound::kWords; ++k)
        other[std::size_t(k)] = fresh.parameterWord(k);
    QVERIFY(other != kWords);
    holdValues(e.pedal(), other, SettingsCommands::kInstrumentStandard, 0);
    // The request reads the changed pedal, so the windows show the other values before the
    // restore.
    main.btnRequest->click();
    QVERIFY(!main.menuLow->isChecked());
    QCOMPARE(Sound::fromRecords(context.parameters).words(), other);
    QVERIFY(e.settle());

    ScriptedDialogs &dialogs = e.editor.dialogs;
    dialogs.clear();
    // The backup is chosen through one of its files, here the settings file inside the folder.
    dialogs.queueFileName(QDir(folder).filePath(PedalBackup::kSettingsFile));
    main.menuRestorePedal->trigger();
    QCOMPARE(dialogs.questions(),
        QStringList { PedalBackup::kAskRestore.arg(QDir::toNativeSeparators(folder)) });
    QCOMPARE(dialogs.messages(),
        QStringList { PedalBackupMenu::kRestored.arg(QDir::toNativeSeparators(folder)) });

    const StatusBlock now = statusOf(e.pedal());
    QCOMPARE(now.sound.words(), kWords);
    QCOMPARE(PedalBackup::settingsOf(now), PedalBackup::settingsOf(held));
    // The status request that followed set the windows to what the pedal holds.
    QCOMPARE(Sound::fromRecords(context.parameters).words(), kWords);
    // Instrument low and MIDI channel 5 from the backup are ticked again, and channel 0's item is
    // not.
    QVERIFY(main.menuLow->isChecked());
    QVERIFY(main.MIDIchannelItems.at(5)->isChecked());
    QVERIFY(!main.MIDIchannelItems.at(0)->isChecked());
    QVERIFY(context.session.isPolling());
}

void TestBackupWindow::restoreCancelledSendsNothing()
{
    LinkedEditor e;
    QVERIFY(e.startLinked());
    e.main().menuBackupPedal->trigger();
    const QStringList made = backups(e.editor.productFolder());
    QCOMPARE(made.size(), 1);
    const QString folder
        = QDir(e.editor.productFolder()).filePath(PedalBackup::kFolderName + '/' + made.at(0));
    e.pedal().clearCommandLog();
    ScriptedDialogs &dialogs = e.editor.dialogs;
    dialogs.clear();

    // No file chosen, then the folder chosen but the question answered No.
    e.main().menuRestorePedal->trigger();
    dialogs.queueFileName(QDir(folder).filePath(PedalBackup::kSettingsFile));
    dialogs.queueAnswer(Dialogs::Answer::No);
    e.main().menuRestorePedal->trigger();
    QCOMPARE(dialogs.questions().size(), 1);
    QVERIFY(dialogs.messages().isEmpty());
    // Nothing but the periodic read's status requests.
    for (const QByteArray &command : e.pedal().commandLog())
        QCOMPARE(command.toHex(), QByteArray("0200"));
    QVERIFY(e.editor.app->context().session.isPolling());
}

QTEST_MAIN(TestBackupWindow)
#include "tst_backup_window.moc"
