/*
 * Exercises the session's backup and restore against a SimulatedPedal without any window. A Linked
 * fixture builds a PedalSession on the simulated bridge, optionally through a wrapping bridge that
 * alters writes. store() writes chosen settings straight into the pedal's EEPROM image, and
 * commands() reads back what the pedal was sent, minus status requests. One test backs up a pedal,
 * changes every value, restores it and compares the decoded status blocks, the written files and
 * the exact command text. The others break the disk, the dump, a backup file or the pedal's
 * acceptance of a command, then check that no folder is left, nothing is sent, or the refused
 * value is named.
 */
#include "diagnostics/EepromTools.h"
#include "fx/ControlAssignments.h"
#include "fx/FxMessages.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "link/bridges/SimulatedBridge.h"
#include "log/ConsoleLog.h"
#include "platform/ScriptedDialogs.h"
#include "presets/PresetFile.h"
#include "session/PedalBackup.h"
#include "session/PedalSession.h"
#include "settings/SettingsCommands.h"
#include "support/ForwardingBridge.h"
#include "support/FullDisk.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using PT = ParameterTable;

namespace {

// A sound every control could send; the stepped dials hold step indices, as reported.
const Sound::Words kWords { 0x100000, 0x200000, 0x300000, 0x000000, 0x600000, 7, 3, 0x7FE000, 1, 4,
    0x500000, 0x455558, 0x002000, 1, 1, 0x010000, 1, 1, 0x030000 };

// One value per stored setting. flags and addresses hold the five assignment slots in slot order.
struct StoredSettings {
    quint8 footswitch;
    quint8 tuning;
    qint8 semitones;
    std::array<quint8, 5> flags;
    std::array<quint16, 5> addresses;
    quint8 storeBypass;
    quint8 instrument;
    quint8 midi;
};

// Patches a copy of the EEPROM at the simulator's offsets and sets it back whole. Each 16-bit
// address is stored high byte first; for example, 0xFFFD in slot 4 puts FF at offset 8 and FD at
// offset 9 from kEeAssignedAddresses.
void store(SimulatedPedal &pedal, const StoredSettings &s)
{
    QByteArray eeprom = pedal.eeprom();
    const auto put = [&eeprom](int offset, quint8 value) { eeprom[offset] = char(value); };
    put(SimulatedPedal::kEeFootswitchMode, s.footswitch);
    put(SimulatedPedal::kEeTuning, s.tuning);
    // semitones is signed, so -1 is stored as 0xFF.
    put(SimulatedPedal::kEeSemitones, quint8(s.semitones));
    for (int slot = 0; slot < 5; ++slot) {
        put(SimulatedPedal::kEeAssignedFlags + slot, s.flags[std::size_t(slot)]);
        put(SimulatedPedal::kEeAssignedAddresses + 2 * slot,
            quint8(s.addresses[std::size_t(slot)] >> 8));
        put(SimulatedPedal::kEeAssignedAddresses + 2 * slot + 1,
            quint8(s.addresses[std::size_t(slot)]));
    }
    put(SimulatedPedal::kEeStoreBypass, s.storeBypass);
    put(SimulatedPedal::kEeInstrument, s.instrument);
    put(SimulatedPedal::kEeMidiChannel, s.midi);
    // Bytes of no setting, so that the dump's copy is seen to be the EEPROM's own.
    for (int i = 0x400; i < 0x500; ++i)
        eeprom[i] = char(i * 7);
    pedal.setEeprom(eeprom);
}

// Swallows the writes that start with one command code, as a pedal that does not take it.
class DeafBridge : public ForwardingBridge {
public:
    // Wraps another bridge and forwards every write except those whose first byte is the given
    // code.
    DeafBridge(FtdiBridge &bridge, char code) : ForwardingBridge(bridge), m_code(code) { }
    FtStatus write(FtHandle h, const char *b, quint32 c, quint32 &w) override
    {
        // Only the first byte is checked, and c > 0 keeps an empty write from reading b[0]. The
        // full count is reported as written, so the sender sees success while the pedal gets
        // nothing.
        if (c > 0 && b[0] == m_code) {
            w = c;
            return FT_OK;
        }
        return ForwardingBridge::write(h, b, c, w);
    }

private:
    char m_code;
};

// A pedal on the simulated line and a session linked to it.
struct Linked {
    SimulatedBridge simulated;
    // Set only when a wrap function is given. Linked owns it, and the session uses it in place of
    // the simulated bridge.
    std::unique_ptr<FtdiBridge> wrapper;
    ScriptedDialogs dialogs;
    MemoryLog log;
    // Declared after the bridges, dialogs and log it refers to, so it is destroyed before them.
    std::unique_ptr<PedalSession> session;

    explicit Linked(std::function<FtdiBridge *(SimulatedBridge &)> wrap = {})
    {
        // Every question the session asks is answered Yes unless a test queues otherwise.
        dialogs.setDefaultAnswer(Dialogs::Answer::Yes);
        if (wrap)
            wrapper.reset(wrap(simulated));
        session = std::make_unique<PedalSession>(
            wrapper ? *wrapper : static_cast<FtdiBridge &>(simulated), dialogs, log);
    }
    bool link()
    {
        QString why;
        // Returns only whether linking succeeded; the reason is dropped.
        return session->link({}, &why);
    }
    SimulatedPedal &pedal() { return simulated.pedal(); }
    // The pedal's parameter addresses, as the editor reads them from its algorithm.
    ParameterTable addresses()
    {
        QString why;
        // The parameter table is prepared from a fresh status read. On failure only a warning is
        // logged, and whatever table the session holds is returned.
        const std::optional<StatusBlock> block = session->readStatus(&why);
        if (!block || !session->prepareParameters(*block, &why))
            qWarning("no parameter addresses: %s", qPrintable(why));
        return session->parameters();
    }
    // The commands since the log was cleared, in hex, without the status requests.
    QStringList commands() const
    {
        QStringList lines;
        // Status requests (02 00) are left out, so the expected lists need not count them.
        for (const QByteArray &command : simulated.pedal().commandLog())
            if (command != QByteArray::fromHex("0200"))
                lines.append(QString::fromLatin1(command.toHex().toUpper()));
        return lines;
    }
};

// The entries of the backups' folder, hidden ones too.
QStringList backupEntries(const QString &parent)
{
    // Hidden entries count too, so any hidden leftover in the backups' folder shows up in the
    // comparison.
    return QDir(QDir(parent).filePath(PedalBackup::kFolderName))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate drops old bytes; the result is true only if every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void roundTripOntoAPedalHoldingOtherValues();
    void failedBackupLeavesNoFolder_data();
    void failedBackupLeavesNoFolder();
    void restoreRefusesAFolderThatIsNotWhole_data();
    void restoreRefusesAFolderThatIsNotWhole();
    void restoreNamesAValueThePedalDidNotTake();
};

void TestBackup::roundTripOntoAPedalHoldingOtherValues()
{
    Linked e;
    QVERIFY(e.link());
    const ParameterTable table = e.addresses();
    const quint16 waveClip = table.address(PT::WaveClip);
    const quint16 inputLevel = table.address(PT::InputLevel);
    const quint16 highNotes = table.address(PT::HighNotesCut);
    // The three addresses must differ so the restored assignments can be told apart.
    QVERIFY(waveClip != inputLevel && waveClip != 0xFFFF);
    // Slots 1 to 3 and 5 are assigned, and slot 4 is not.
    const StoredSettings held { 3, 2, -1, { 1, 1, 1, 0, 1 },
        { waveClip, inputLevel, highNotes, 0xFFFF, 0xFFFD }, 1, SettingsCommands::kInstrumentLow,
        5 };
    store(e.pedal(), held);
    for (int k = 0; k < Sound::kWords; ++k)
        e.pedal().setParameterWord(k, kWords[std::size_t(k)]);
    const StatusBlock original = *StatusBlock::decode(e.pedal().statusValues());
    const QByteArray eeprom = e.pedal().eeprom();

    QTemporaryDir parent;
    PedalBackup backup(e.session->backupObjects());
    // A fixed clock makes the folder name predictable: the time's colons become dashes in the name
    // checked below, which ends with the firmware.
    backup.now = [] { return QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9)); };
    const PedalBackup::Result made = backup.backup(parent.path());
    QVERIFY2(made.ok(), qPrintable(made.reason));
    QCOMPARE(made.folder,
        QDir(parent.path()).filePath(QStringLiteral("Backup/2024-05-01 14-03-09 firmware 12")));
    QCOMPARE(backupEntries(parent.path()), QStringList { "2024-05-01 14-03-09 firmware 12" });
    // The sound file's exact size for these 19 words is checked.
    QCOMPARE(QFileInfo(QDir(made.folder).filePath("sound.txt")).size(), 173);
    QFile dump(QDir(made.folder).filePath("eeprom.bin"));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    // The dump must equal the EEPROM byte for byte, including the filler written by store().
    QCOMPARE(dump.readAll(), eeprom);
    // A second backup in the same second gets a folder of its own.
    QVERIFY(backup.backup(parent.path()).ok());
    QCOMPARE(backupEntries(parent.path()).size(), 2);

    // The pedal is set to other values in every field, then restored.
    store(e.pedal(),
        { 0, 0, 0, { 0, 0, 0, 1, 0 },
            { 0xFFFF, 0xFFFF, 0xFFFF, table.address(PT::NoiseGateStatus), 0xFFFF }, 0,
            SettingsCommands::kInstrumentStandard, 0 });
    // A default-constructed simulator supplies parameter words that differ from kWords.
    const SimulatedPedal fresh;
    for (int k = 0; k < Sound::kWords; ++k)
        e.pedal().setParameterWord(k, fresh.parameterWord(k));
    const StatusBlock other = *StatusBlock::decode(e.pedal().statusValues());
    QVERIFY(PedalBackup::settingsOf(other) != PedalBackup::settingsOf(original));
    // Cleared so that commands() later shows only what the restore sent.
    e.pedal().clearCommandLog();

    const PedalBackup::Result restored = e.session->restore(made.folder);
    QVERIFY2(restored.ok(), qPrintable(restored.reason));
    const StatusBlock now = *StatusBlock::decode(e.pedal().statusValues());
    QCOMPARE(PedalBackup::settingsOf(now), PedalBackup::settingsOf(original));
    QCOMPARE(now.sound, original.sound);
    // Stored, not only live: a power cycle keeps them.
    e.pedal().restart();
    QCOMPARE(PedalBackup::settingsOf(*StatusBlock::decode(e.pedal().statusValues())),
        PedalBackup::settingsOf(original));

    // The bytes are those the menus, the buttons and preset loading send.
    QStringList expected;
    // Sound writes come first: one per word that differs between the changed and the original
    // sound, formatted as ParameterWriter formats them for that word's address.
    for (const Sound::Write &write : other.sound.writesTo(original.sound))
        expected.append(
            ParameterWriter::writeMessageText(table.address(write.statusWord), write.word));
    // The nine words from InputLevel onward, as carried by the store-settings command.
    std::array<quint32, 9> stored {};
    for (int i = 0; i < 9; ++i)
        stored[std::size_t(i)] = kWords[std::size_t(PT::InputLevel + i)];
    ControlAssignments lists;
    lists.select(ControlAssignments::ControlI, 3); // Wave Clip
    lists.select(ControlAssignments::ControlII, 1); // Input Level
    lists.select(ControlAssignments::ControlIII, 2); // High Notes Cut
    lists.select(ControlAssignments::RemoteFootswitch, 2); // Preset
    // Then the settings in the order the restore sends them, with the control assignment message
    // last.
    expected << SettingsCommands::storeSettingsText(stored) << QStringLiteral("0902FF")
             << QStringLiteral("0705") << QStringLiteral("0FBA0203040506B3")
             << QStringLiteral("1001") << FxMessages::footswitchMessage(true, true)
             << lists.message(table);
    QCOMPARE(e.commands(), expected);
    // The footswitch message for (true, true) is 080101, second from the end, just before the
    // assignment list.
    QCOMPARE(expected.at(expected.size() - 2), QStringLiteral("080101"));
}

// cutReplyAfter -1 leaves replies whole. 3000 ends the EEPROM dump after 3000 of the 16385 bytes
// expected.
void TestBackup::failedBackupLeavesNoFolder_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<qint64>("cutReplyAfter");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << true << qint64(-1) << int(PedalBackup::Outcome::NotSaved)
                               << "sound.txt: ";
    // The status reply is a few hundred bytes and comes whole; the dump does not.
    QTest::newRow("dump cut short") << false << qint64(3000) << int(PedalBackup::Outcome::NoDump)
                                    << "EEPROM dump cut short: 3000 of 16385 bytes came.";
}

void TestBackup::failedBackupLeavesNoFolder()
{
    QFETCH(bool, fullDisk);
    QFETCH(qint64, cutReplyAfter);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    Linked e;
    PedalFaults faults;
    faults.cutReplyAfter = cutReplyAfter;
    e.pedal().setFaults(faults);
    QVERIFY(e.link());
    QTemporaryDir parent;

    PedalBackup::Result result;
    {
        // The FullDisk lives only around the backup call, so later writes made by the test run are
        // not refused.
        std::optional<FullDisk> full;
        if (fullDisk)
            full.emplace();
        result = e.session->backup(parent.path());
    }
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QVERIFY2(result.reason.contains("No backup was made."), qPrintable(result.reason));
    // Either failure must leave the backups' folder empty, hidden entries included.
    QCOMPARE(backupEntries(parent.path()), QStringList());
}

// An empty from removes the file. For eeprom.bin a non-empty from only cuts the dump one byte
// short, and to is unused.
void TestBackup::restoreRefusesAFolderThatIsNotWhole_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("from"); // empty: the file is removed
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no eeprom") << "eeprom.bin" << QByteArray() << QByteArray()
                               << "eeprom.bin is missing";
    QTest::newRow("short eeprom") << "eeprom.bin" << QByteArray("cut") << QByteArray()
                                  << "eeprom.bin holds 16383 bytes, not 16384";
    QTest::newRow("no settings") << "settings.txt" << QByteArray() << QByteArray()
                                 << "settings.txt is missing";
    QTest::newRow("setting missing") << "settings.txt" << QByteArray("midi_channel = 5\n")
                                     << QByteArray() << "lacks the setting midi_channel";
    QTest::newRow("tuning out of range")
        << "settings.txt" << QByteArray("tuning = 2\n") << QByteArray("tuning = 9\n")
        << "tuning = 9, which the editor cannot set";
    QTest::newRow("semitones out of range") << "settings.txt" << QByteArray("semitones = -1\n")
                                            << QByteArray("semitones = -6\n") << "semitones = -6";
    QTest::newRow("unknown setting")
        << "settings.txt" << QByteArray("tuning = 2\n") << QByteArray("tuning = 2\nvolume = 11\n")
        << "unknown setting volume";
    // Replacing "control_1 = " makes the setting point at 7FFF and pushes the old value onto a
    // line starting with #.
    QTest::newRow("no parameter at address")
        << "settings.txt" << QByteArray("control_1 = ") << QByteArray("control_1 = 7FFF\n#")
        << "Control I is assigned to address 7FFF";
    QTest::newRow("wave word no switch sends") << "sound.txt" << QByteArray("00600000")
                                               << QByteArray("00500000") << "line 5 holds 00500000";
    // Deletes the last word together with the carriage return before it, leaving the sound file a
    // line short.
    QTest::newRow("sound short") << "sound.txt" << QByteArray("\r00030000") << QByteArray()
                                 << "sound.txt: ";
}

void TestBackup::restoreRefusesAFolderThatIsNotWhole()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, reason);
    Linked e;
    store(e.pedal(),
        { 3, 2, -1, { 0, 0, 0, 0, 1 }, { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFD }, 1,
            SettingsCommands::kInstrumentLow, 5 });
    for (int k = 0; k < Sound::kWords; ++k)
        e.pedal().setParameterWord(k, kWords[std::size_t(k)]);
    QVERIFY(e.link());
    QTemporaryDir parent;
    const PedalBackup::Result made = e.session->backup(parent.path());
    QVERIFY2(made.ok(), qPrintable(made.reason));
    // The untouched folder must read back whole before one file is spoiled.
    QVERIFY(PedalBackup::readFolder(made.folder, nullptr));

    const QString path = QDir(made.folder).filePath(file);
    if (from.isEmpty()) {
        QVERIFY(QFile::remove(path));
    } else if (file == "eeprom.bin") {
        QFile eeprom(path);
        // One byte short of kEepromBytes, giving the 16383 named in the reason.
        QVERIFY(eeprom.resize(EepromTools::kEepromBytes - 1));
    } else {
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray content = in.readAll();
        in.close();
        // from must occur in the file, or the replacement would change nothing and the row would
        // test nothing.
        QVERIFY2(content.contains(from), content);
        content.replace(from, to);
        QVERIFY(writeFile(path, content));
    }
    // A pedal holding other values, which a partial restore would change.
    store(e.pedal(),
        { 0, 0, 0, { 0, 0, 0, 0, 0 }, { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF }, 0,
            SettingsCommands::kInstrumentStandard, 0 });
    // Dry set to 0 also makes the sound differ from the backup's.
    e.pedal().setParameterWord(PT::Dry, 0);
    const QByteArray before = e.pedal().statusValues();
    e.pedal().clearCommandLog();

    const PedalBackup::Result result = e.session->restore(made.folder);
    QCOMPARE(int(result.outcome), int(PedalBackup::Outcome::NotWhole));
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QVERIFY2(result.reason.contains("Nothing was sent to the pedal."), qPrintable(result.reason));
    QCOMPARE(e.commands(), QStringList());
    // An unchanged status block shows that no stored or live value moved.
    QCOMPARE(e.pedal().statusValues(), before);
}

void TestBackup::restoreNamesAValueThePedalDidNotTake()
{
    // A pedal that ignores the MIDI channel command.
    Linked e([](SimulatedBridge &bridge) { return new DeafBridge(bridge, 0x07); });
    store(e.pedal(),
        { 1, 3, 2, { 0, 0, 0, 0, 1 }, { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE }, 0,
            SettingsCommands::kInstrumentStandard, 12 });
    QVERIFY(e.link());
    QTemporaryDir parent;
    const PedalBackup::Result made = e.session->backup(parent.path());
    QVERIFY2(made.ok(), qPrintable(made.reason));
    // After the backup the MIDI channel is changed from 12 to 7. The deaf bridge keeps the restore
    // from putting 12 back.
    store(e.pedal(),
        { 1, 3, 2, { 0, 0, 0, 0, 1 }, { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE }, 0,
            SettingsCommands::kInstrumentStandard, 7 });

    const PedalBackup::Result result = e.session->restore(made.folder);
    QCOMPARE(int(result.outcome), int(PedalBackup::Outcome::NotTaken));
    // Only the MIDI channel differs, so exactly one difference is listed, with the pedal's value
    // first.
    QCOMPARE(result.differences, QStringList { "MIDI channel: pedal 7, backup 12" });
    QVERIFY2(result.reason.contains("MIDI channel: pedal 7, backup 12"), qPrintable(result.reason));
}

// No widgets are used, so the GUI-less main suffices.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
