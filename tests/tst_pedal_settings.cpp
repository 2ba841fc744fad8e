// The main window's stored-settings commands and the tuning data, through the real menus and
// buttons, checked by what the simulated pedal received and stored.
#include "editor/EditorState.h"
#include "app/TformMain.h"
#include "fx/ParameterTable.h"
#include "fxwindow/TformFXsettings.h"
#include "looks/RotaryDial.h"
#include "looks/ToggleSwitch.h"
#include "platform/Wait.h"
#include "settings/SettingsCommands.h"
#include "settings/TuningData.h"
#include "support/EditorHarness.h"
#include "support/ForwardingBridge.h"
#include "support/FullDisk.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Turns a hex text into raw bytes, so each expected command reads as the bytes on the wire, for
// example "0709" becomes the two bytes 0x07 and 0x09.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

using Action = std::function<void(LinkedEditor &)>;

// Index 0 is the OMNI entry and index n is channel n, as the rows in commands_data use them; at()
// needs an index within the list.
QAction *midiItem(LinkedEditor &e, int index)
{
    return e.main().MIDIchannelItems.at(index);
}

// Erase Settings' ten-line warning, word for word.
const QString kEraseWarning = QStringLiteral(
    "Are you sure you want to delete all settings?\r\n"
    "This action will delete the Brumo MK3 algorithm and any other settings like presets and "
    "assignments\r\n"
    "Erase settings is suggested in the following cases:\r\n"
    "- the pedal is unresponsive/freezed after updates\r\n"
    "- you want to switch to the Tarvex MultiEfx\r\n"
    "If you proceed with erasing you can always restore algorithm by:\r\n"
    "- uploading the Brumo MK3 algorithm once again from \"Upload Selected\" button\r\n"
    "- click Request\r\n"
    "- set tuning and assignments as desired\r\n"
    "- click Save Parameters, Set Tuning, Assign");

} // namespace

// Passes every call to a simulated bridge and notes when each write was made.
class TimedWrites : public ForwardingBridge {
public:
    // The clock starts when the wrapper is built, so every recorded time is in milliseconds since
    // then; only the gaps between writes are compared.
    explicit TimedWrites(SimulatedBridge &bridge) : ForwardingBridge(bridge)
    {
        m_clock.start();
        // Every write is recorded through the forwarding hook before it is passed on, so the list
        // holds the bytes in the order the editor sent them.
        beforeWrite = [this](const QByteArray &bytes) {
            writes.append({ m_clock.elapsed(), bytes });
        };
    }
    // Each entry holds the elapsed milliseconds and the exact bytes of one write; tuningUpload
    // clears it after linking so that only the upload's writes remain.
    QList<std::pair<qint64, QByteArray>> writes;

private:
    QElapsedTimer m_clock;
};

// Registering the std::function type lets each data row carry its own sequence of clicks as a test
// column that QFETCH can read back.
Q_DECLARE_METATYPE(Action)

class TestPedalSettings : public QObject {
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void answeringNoSendsNothing_data();
    void answeringNoSendsNothing();
    void openQuestionStillSendsExactlyTheCommand();
    void pedalStoresWhatWasSent();
    void instrumentFileFollowsThePedal();
    void tuningTableRows_data();
    void tuningTableRows();
    void coefficientRules();
    void tuningUpload();
};

// Each row gives the player's action, the one question it must raise (empty when none), the single
// command the pedal must receive, and a line the log must contain.
void TestPedalSettings::commands_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("logLine");

    // OMNI and channel 16 are logged as text, while channels 9 and 10 are logged only as raw hex;
    // the channel number goes out as the second byte, so 10 becomes 0x0A and 16 becomes 0x10.
    QTest::newRow("MIDI OMNI") << Action([](LinkedEditor &e) { midiItem(e, 0)->trigger(); }) << ""
                               << hex("0700") << "Midi channel: OMNI";
    QTest::newRow("MIDI 9") << Action([](LinkedEditor &e) { midiItem(e, 9)->trigger(); }) << ""
                            << hex("0709") << "0709";
    QTest::newRow("MIDI 10") << Action([](LinkedEditor &e) { midiItem(e, 10)->trigger(); }) << ""
                             << hex("070A") << "070A";
    QTest::newRow("MIDI 16") << Action([](LinkedEditor &e) { midiItem(e, 16)->trigger(); }) << ""
                             << hex("0710") << "Midi channel: 16";
    // The last byte of each instrument command is the one logged as the checksum byte (F1 for
    // standard, B3 for low).
    QTest::newRow("instrument standard")
        << Action([](LinkedEditor &e) { e.main().menuStandard->trigger(); })
        << "Change current Instrument?" << hex("0FFF0102030405F1") << "checksum byte: F1";
    QTest::newRow("instrument low")
        << Action([](LinkedEditor &e) { e.main().menuLow->trigger(); })
        << "Change current Instrument?" << hex("0FBA0203040506B3") << "0FBA0203040506B3";
    // The second byte is the tuning's index in the combo and the third is the semitone shift as a
    // two's-complement byte: -1 is FF, -5 is FB and +3 is 03.
    QTest::newRow("tuning drop D one down") << Action([](LinkedEditor &e) {
        e.fx().cmbGuitarTuning->setCurrentIndex(2);
        e.fx().cmbSemitonesVariation->setCurrentText(QStringLiteral("-1"));
        e.main().btnSetTuning->click();
    }) << "Set new tuning?" << hex("0902FF") << "Tuning Message: 0902FF";
    QTest::newRow("tuning five down") << Action([](LinkedEditor &e) {
        e.fx().cmbGuitarTuning->setCurrentIndex(8);
        e.fx().cmbSemitonesVariation->setCurrentText(QStringLiteral("-5"));
        e.main().btnSetTuning->click();
    }) << "Set new tuning?" << hex("0908FB")
                                      << "Tuning Message: 0908FB";
    QTest::newRow("tuning three up") << Action([](LinkedEditor &e) {
        e.fx().cmbGuitarTuning->setCurrentIndex(1);
        e.fx().cmbSemitonesVariation->setCurrentText(QStringLiteral("+3"));
        e.main().btnSetTuning->click();
    }) << "Set new tuning?" << hex("090103")
                                     << "Tuning Message: 090103";
    QTest::newRow("store bypass") << Action([](LinkedEditor &e) {
        e.main().menuStoreBypassStatus->trigger();
    }) << "" << hex("1001") << "1001";
    QTest::newRow("do not store bypass")
        << Action([](LinkedEditor &e) { e.main().menuDoNotStoreBypassStatus->trigger(); }) << ""
        << hex("10FF") << "10FF";
    QTest::newRow("range limit on")
        << Action([](LinkedEditor &e) { e.main().menuRangeLimitON->trigger(); }) << ""
        << hex("1101") << "1101";
    QTest::newRow("range limit off")
        << Action([](LinkedEditor &e) { e.main().menuRangeLimitOFF->trigger(); }) << ""
        << hex("11FF") << "11FF";
    QTest::newRow("erase settings")
        << Action([](LinkedEditor &e) { e.main().menuEraseSettings->trigger(); }) << kEraseWarning
        << hex("0B50000000") << "erase message: 0B50000000";
    // Zeroing every word from Input Level on, then setting Input Level to 0x400000, makes the
    // expected message fully fixed: command byte 03, then the words as big-endian bytes with Input
    // Level's 00400000 first.
    QTest::newRow("save parameters")
        << Action([](LinkedEditor &e) {
               ParameterTable &p = e.editor.app->context().parameters;
               for (int k = ParameterTable::InputLevel; k < ParameterTable::kCount; ++k)
                   p.setValue(k, 0);
               p.setValue(ParameterTable::InputLevel, 0x400000);
               e.main().btnSaveParameters->click();
           })
        << "Save Parameters to pedal?"
        << hex("03004000000000000000000000000000000000000000000000000000000000000000000000")
        << "Store settings message (HEX): "
           "03004000000000000000000000000000000000000000000000000000000000000000000000";
}

// Each action runs on a freshly linked editor, so the command log holds only what that one action
// sent.
void TestPedalSettings::commands()
{
    QFETCH(Action, action);
    QFETCH(QString, question);
    QFETCH(QByteArray, sent);
    QFETCH(QString, logLine);
    LinkedEditor e;
    QVERIFY(e.startLinked());
    action(e);
    QCOMPARE(e.pedal().commandLog(), QList<QByteArray> { sent });
    QCOMPARE(e.editor.dialogs.questions(),
        question.isEmpty() ? QStringList() : QStringList { question });
    // On failure the last five log lines are printed, so the line that was actually written can be
    // seen.
    QVERIFY2(e.editor.log().contains(logLine),
        qPrintable(e.editor.log().mid(e.editor.log().size() - 5).join('|')));
    QVERIFY(e.editor.dialogs.messages().isEmpty());
}

void TestPedalSettings::answeringNoSendsNothing_data()
{
    QTest::addColumn<Action>("action");
    QTest::newRow("save parameters")
        << Action([](LinkedEditor &e) { e.main().btnSaveParameters->click(); });
    QTest::newRow("set tuning") << Action([](LinkedEditor &e) { e.main().btnSetTuning->click(); });
    QTest::newRow("instrument") << Action([](LinkedEditor &e) { e.main().menuLow->trigger(); });
    QTest::newRow("erase settings")
        << Action([](LinkedEditor &e) { e.main().menuEraseSettings->trigger(); });
    QTest::newRow("tuning data") << Action(
        [](LinkedEditor &e) { e.main().menuUploadTuningsData->trigger(); });
}

// A No answer queued before the action must end it after its one question, leaving the pedal's
// command log and its stored memory exactly as they were.
void TestPedalSettings::answeringNoSendsNothing()
{
    QFETCH(Action, action);
    LinkedEditor e;
    QVERIFY(e.startLinked());
    const QByteArray eeprom = e.pedal().eeprom();
    e.editor.dialogs.queueAnswer(Dialogs::Answer::No);
    action(e);
    QCOMPARE(e.editor.dialogs.questions().size(), 1);
    QVERIFY(e.pedal().commandLog().isEmpty());
    QCOMPARE(e.pedal().eeprom(), eeprom);
}

// The open question runs an event loop, so the dial throttle fires inside it; the dial's word (Dry
// at angle 0, word 0x6A8000) must arrive first and the confirmed command right after, with nothing
// merged or dropped.
void TestPedalSettings::openQuestionStillSendsExactlyTheCommand()
{
    // Each confirmed command with its question open longer than the dial throttle, a dial
    // message waiting: the dial's word and then exactly the command reach the pedal.
    const std::pair<Action, QByteArray> cases[] = {
        { [](LinkedEditor &e) { e.main().btnSetTuning->click(); }, hex("090000") },
        { [](LinkedEditor &e) { e.main().menuEraseSettings->trigger(); }, hex("0B50000000") },
        { [](LinkedEditor &e) { e.main().menuLow->trigger(); }, hex("0FBA0203040506B3") },
    };
    for (const auto &[action, command] : cases) {
        LinkedEditor e;
        QVERIFY(e.startLinked());
        e.editor.dialogs.setOpenTime(150ms);
        e.fx().dialDry->setAngle(0);
        action(e);
        // settle() waits until nothing more is pending, so a late or doubled send would still show
        // up in the log.
        QVERIFY(e.settle());
        QCOMPARE(e.pedal().commandLog(), (QList<QByteArray> { hex("010027006A8000"), command }));
    }
}

// The commands run one after another on a single link, then the simulated pedal's stored state is
// read field by field.
void TestPedalSettings::pedalStoresWhatWasSent()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    e.fx().cmbGuitarTuning->setCurrentIndex(3);
    e.main().btnSetTuning->click();
    e.main().MIDIchannelItems.at(10)->trigger();
    // The channel's tick follows the pedal's report, not the click.
    QVERIFY(!e.main().MIDIchannelItems.at(10)->isChecked());
    e.main().menuLow->trigger();
    e.main().menuStoreBypassStatus->trigger();
    // Input Level is turned just before Save Parameters, so the save must carry the new word
    // rather than an older recorded value.
    e.fx().dialInputLevel->setAngle(0);
    e.main().btnSaveParameters->click();
    QCOMPARE(e.pedal().tuning(), quint8(3));
    QCOMPARE(e.pedal().midiChannel(), quint8(10));
    QCOMPARE(e.pedal().instrumentCode(), quint8(0xBA));
    QVERIFY(e.pedal().storesBypass());
    QCOMPARE(e.pedal().storedWord(0), 0x6A8000u); // Input Level, turned just before
    // The next status shows it all, and the menus follow.
    e.main().btnRequest->click();
    QVERIFY(e.main().MIDIchannelItems.at(10)->isChecked());
    QVERIFY(e.main().menuLow->isChecked());
    QVERIFY(e.main().menuStoreBypassStatus->isChecked());
    QCOMPARE(e.editor.app->context().state.CurrentTuning, quint8(3));
}

// The instrument file starts as GUITAR so that each later change, or its absence, can be seen on
// disk.
void TestPedalSettings::instrumentFileFollowsThePedal()
{
    LinkedEditor e;
    QVERIFY(e.startLinked());
    e.editor.writeSetting(QStringLiteral("Instrument.txt"), "GUITAR");
    const bool standardTicked = e.main().menuStandard->isChecked();
    const bool lowTicked = e.main().menuLow->isChecked();
    // Low answered No: the pedal keeps its range, and so do the ticks and the file.
    e.editor.dialogs.queueAnswer(Dialogs::Answer::No);
    e.main().menuLow->trigger();
    QVERIFY(e.pedal().commandLog().isEmpty());
    QCOMPARE(e.main().menuLow->isChecked(), lowTicked);
    QCOMPARE(e.main().menuStandard->isChecked(), standardTicked);
    QCOMPARE(e.editor.readSetting(QStringLiteral("Instrument.txt")), QByteArray("GUITAR"));
    // The checksum line is logged even when the answer is No, so the command is built before the
    // question is asked.
    QVERIFY(e.editor.log().contains(QStringLiteral("checksum byte: B3")));

    // Yes: the bytes go out, then the ticks and the file follow.
    e.main().menuLow->trigger();
    QCOMPARE(e.pedal().commandLog(), QList<QByteArray> { hex("0FBA0203040506B3") });
    QVERIFY(e.main().menuLow->isChecked());
    QVERIFY(!e.main().menuStandard->isChecked());
    // After a confirmed Low the file reads BASS, and the range code 0xBA matches the second byte
    // of the command that was sent.
    QCOMPARE(e.editor.readSetting(QStringLiteral("Instrument.txt")), QByteArray("BASS"));
    QCOMPARE(e.editor.app->context().state.InstrumentRangeCode, quint8(0xBA));

    // A disk that takes nothing: the pedal has the range, the player is told the file was not
    // written, and the old file stays.
    e.editor.dialogs.clear();
    {
        // The full disk lasts only for this scope, so the next readSetting sees the real folder
        // again, still holding BASS.
        const FullDisk full;
        e.main().menuStandard->trigger();
    }
    // The pedal already has the standard range (code 0xFF), so the command is sent before the file
    // write fails.
    QCOMPARE(e.pedal().instrumentCode(), quint8(0xFF));
    QVERIFY(e.main().menuStandard->isChecked());
    QCOMPARE(e.editor.dialogs.messages().size(), 1);
    QVERIFY2(
        e.editor.dialogs.messages().first().startsWith("Error saving file: "
            + QDir::toNativeSeparators(QDir(e.editor.productFolder()).filePath("Instrument.txt"))),
        qPrintable(e.editor.dialogs.messages().first()));
    QCOMPARE(e.editor.readSetting(QStringLiteral("Instrument.txt")), QByteArray("BASS"));
}

// Rows are taken from the start, the middle and the end of the table, including both sides of the
// boundary between rows 17 and 18.
void TestPedalSettings::tuningTableRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0") << 0 << hex("007FF5ECFF002B70007FE1AB00FFD490FF80286A");
    QTest::newRow("1") << 1 << hex("007FF552FF002E35007FDFDD00FFD1CBFF802AD0");
    QTest::newRow("17") << 17 << hex("007FE51FFF00814D007FAF1C00FF7EB3FF806BC4");
    QTest::newRow("18") << 18 << hex("007FBD9DFF009D1C007FAEDD00FF62E4FF809386");
    QTest::newRow("31") << 31 << hex("007F73B6FF0162AE007F548A00FE9D52FF8137C0");
}

void TestPedalSettings::tuningTableRows()
{
    QFETCH(int, row);
    QFETCH(QByteArray, bytes);
    // 640 bytes make 32 rows of 20 bytes each, so row 31 is the last one.
    QCOMPARE(TuningData::table().size(), 640);
    QCOMPARE(TuningData::table().mid(row * 20, 20), bytes);
}

void TestPedalSettings::coefficientRules()
{
    // With no gain the filter passes everything: B0 is 1.0 and the rest cancel.
    for (const auto &[f, q] : { std::pair { 73.42, 11.0 }, { 1000.0, 0.7 }, { 20000.0, 30.0 } }) {
        const TuningData::Coefficients c = TuningData::PeakingCoefficients(f, 0.0, q);
        QCOMPARE(TuningData::CoefficientWord(c.B0), 0x00800000u);
        QCOMPARE(
            TuningData::CoefficientWord(c.B1), quint32(-qint32(TuningData::CoefficientWord(c.A1))));
        QCOMPARE(
            TuningData::CoefficientWord(c.B2), quint32(-qint32(TuningData::CoefficientWord(c.A2))));
    }
    // One unit of the word is 1/8388608 (2^-23), so 1.0 is 0x00800000 and -1.0 is 0xFF800000 in
    // two's complement.
    QCOMPARE(TuningData::CoefficientWord(-1.0), 0xFF800000u);
    // Halves go to the even neighbour.
    QCOMPARE(TuningData::CoefficientWord(0.5 / 8388608.0), 0u);
    QCOMPARE(TuningData::CoefficientWord(1.5 / 8388608.0), 2u);
    bool ok = true;
    // 256.0 times 2^23 is 2^31, which a signed 32-bit word cannot hold, so ok is cleared; -256.0
    // gives -2^31, which fits, so ok stays true.
    TuningData::CoefficientWord(256.0, &ok);
    QVERIFY(!ok);
    TuningData::CoefficientWord(-256.0, &ok);
    QVERIFY(ok);
}

// The upload must send the bypass command 0D01, and then one 641-byte message made of command byte
// 0x0E followed by the whole 640-byte table, with at least 400 ms between the two writes.
void TestPedalSettings::tuningUpload()
{
    LinkedEditor e;
    // Every write, with the time it was made.
    TimedWrites timed(e.bridge);
    e.editor.start({ &timed });
    e.link();
    QVERIFY(e.settle());
    // Clearing both logs after linking leaves only the upload's traffic to be counted.
    e.pedal().clearCommandLog();
    timed.writes.clear();
    e.main().menuUploadTuningsData->trigger();

    QCOMPARE(e.editor.dialogs.questions(), QStringList { "Upload Tuning Data?" });
    const QList<QByteArray> log = e.pedal().commandLog();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0), hex("0D01"));
    QCOMPARE(log.at(1).size(), 641);
    QVERIFY(log.at(1).startsWith(hex("0E007FF5EC")));
    QVERIFY(log.at(1).endsWith(hex("FF8137C0")));
    // Dropping the command byte leaves exactly the table, and the pedal stores the same bytes.
    QCOMPARE(log.at(1).mid(1), TuningData::table());
    QCOMPARE(e.pedal().tuningData(), TuningData::table());
    QVERIFY(e.pedal().bypass());
    // The bypass went out at least 400 ms before the tuning data.
    QCOMPARE(timed.writes.size(), 2);
    QVERIFY(timed.writes.at(1).first - timed.writes.at(0).first >= 400);
    QVERIFY(e.editor.log().contains(QStringLiteral("num_of_bytes: 641")));
    QVERIFY(
        e.editor.log().contains(QStringLiteral("tuning data: ") + TuningData::BuildTuningData()));
    // The effect window's bypass switch shows the pedal bypassed, sending nothing of its own
    // (the two writes above are all); turning it back is the player's to do.
    QVERIFY(e.fx().swtBypass->isChecked());
    // After settling, the log still holds only the two writes, so showing the switch as bypassed
    // sent nothing of its own; the click that follows is what takes the pedal out of bypass.
    QVERIFY(e.settle());
    QCOMPARE(e.pedal().commandLog().size(), 2);
    e.fx().swtBypass->click();
    QVERIFY(!e.pedal().bypass());
}

QTEST_MAIN(TestPedalSettings)
#include "tst_pedal_settings.moc"
