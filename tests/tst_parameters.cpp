/*
 * Tests the dial and switch mapping, the parameter table and the address tables it reads from
 * carried text resources, and the writer that turns parameter changes into seven-byte messages.
 * The mapping functions are checked row by row against fixed tables. The table tests load a
 * resource into ResourceLines and read addresses from it. Writer tests go through WriterRig, which
 * wires ParameterWriter to a UsbTransport whose bridge records each write instead of reaching a
 * device, so expected bytes and log lines can be compared directly. The throttle tests need a
 * running event loop for Timer1 and wait with QTRY_COMPARE and qWait.
 */
#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "fx/DialMapping.h"
#include "fx/ParameterControls.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "link/FtdiBridge.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "log/ConsoleLog.h"
#include "platform/ScriptedDialogs.h"

#include <QtTest>

#include <cmath>

using namespace DialMapping;

namespace {

// A bridge that is always open and keeps every write, one entry per write call.
class RecordingBridge : public FtdiBridge {
public:
    // One entry per write call, in call order; tests compare the whole list, so both content and
    // count are checked.
    QList<QByteArray> writes;

    // Reports a single device that opens under any serial number or index with handle 1, so the
    // transport can always connect.
    FtStatus deviceCount(quint32 &count) override
    {
        count = 1;
        return FT_OK;
    }
    FtStatus serialNumber(quint32, QByteArray &serial) override
    {
        serial = "REC1";
        return FT_OK;
    }
    FtStatus description(quint32, QByteArray &description) override
    {
        description = "Recording bridge";
        return FT_OK;
    }
    FtStatus openBySerialNumber(const QByteArray &, FtHandle &handle) override
    {
        handle = 1;
        return FT_OK;
    }
    FtStatus openByIndex(quint32, FtHandle &handle) override
    {
        handle = 1;
        return FT_OK;
    }
    FtStatus close(FtHandle) override { return FT_OK; }
    FtStatus queueStatus(FtHandle, quint32 &queued) override
    {
        queued = 0;
        return FT_OK;
    }
    // Reads return zero bytes, so nothing from the pedal ever arrives.
    FtStatus read(FtHandle, char *, quint32, quint32 &got) override
    {
        got = 0;
        return FT_OK;
    }
    // Reports the whole buffer as written, so the transport never sees a short write.
    FtStatus write(FtHandle, const char *buffer, quint32 count, quint32 &written) override
    {
        writes.append(QByteArray(buffer, count));
        written = count;
        return FT_OK;
    }
    FtStatus purge(FtHandle, quint32) override { return FT_OK; }
    FtStatus setBaudRate(FtHandle, quint32) override { return FT_OK; }
    FtStatus setDataCharacteristics(FtHandle, quint8, quint8, quint8) override { return FT_OK; }
    FtStatus resetDevice(FtHandle) override { return FT_OK; }
    FtStatus setTimeouts(FtHandle, quint32, quint32) override { return FT_OK; }
};

// Everything the writer needs, with the addresses of the newest carried image loaded.
struct WriterRig {
    // Member order matters: the transport and the writer take references to members declared above
    // them, which are built first.
    ScriptedDialogs dialogs;
    RecordingBridge bridge;
    UsbTransport transport { bridge, dialogs };
    MemoryLog log;
    ParameterTable table;
    ParameterWriter writer { transport, log };

    // Loads the 0013 resource and reads its address table, so writes use those addresses, such as
    // Dry at 0x0027 and Limit Range UP at 0xFF00.
    WriterRig()
    {
        ResourceLines lines;
        ResourceLoader loader(lines, dialogs);
        loader.LoadTextResource(QStringLiteral("Brumo_MK3_0013"));
        table.ReadParameterAddresses(lines);
    }
    // Dereferences the lookup, so the status word must name a parameter of that kind; the table
    // returns null for the other kind.
    standard_parameter &standard(int statusWord) { return *table.standard(statusWord); }
    assignable_parameter &assignable(int statusWord) { return *table.assignable(statusWord); }
};

// Builds the expected bytes for one parameter write from the writer's own hex text; the log lines
// below show the layout, e.g. 010027007FE000 is 01, address 0x0027, word 0x007FE000.
QByteArray message(quint16 address, quint32 word)
{
    return QByteArray::fromHex(ParameterWriter::writeMessageText(address, word).toLatin1());
}

} // namespace

class TestParameters : public QObject {
    Q_OBJECT

private slots:
    void angleToWord_data();
    void angleToWord();
    void valueToDialAngle_data();
    void valueToDialAngle();
    void readBackLandsNearTheSentAngle();
    void harmonicPitchTableFollowsItsFormula();
    void dialShowsAWord_data();
    void dialShowsAWord();
    void switchShowsAWord_data();
    void switchShowsAWord();

    void recordsInCreationOrder();
    void lookupByStatusWordAndName_data();
    void lookupByStatusWordAndName();
    void carriedAddressTables_data();
    void carriedAddressTables();
    void badAddressTableChangesNothing_data();
    void badAddressTableChangesNothing();

    void messagesAndLogLines_data();
    void messagesAndLogLines();
    void limitRangeUpOnNewestImage();
    void dialsWithinThrottleSendOnlyTheLast();
    void commandsDuringThrottleGoOutOnceAndUnmixed();
    void sendImmediatelyWritesAtOnce();
    void continuousTurningStillSends();
};

void TestParameters::angleToWord_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("snapped");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("level");
    QTest::addColumn<quint32>("word");

    // Each row walks angle, snapped angle, position, level and word. Usable angles run from -135
    // down through ±180 to -45, so -135 is position 0, -150 is 15 and -45 is 269.
    QTest::newRow("minimum") << -135 << -135 << 0 << 0 << 0x000000u;
    // The level is read from four times the position, so 269 gives 1076, held at 1023; in every
    // row the word is the level shifted left by 13, and 1023 gives 0x7FE000.
    QTest::newRow("maximum") << -45 << -45 << 269 << 1023 << 0x7FE000u;
    QTest::newRow("180") << 180 << 180 << 44 << 167 << 0x14E000u;
    // At the ±180 seam, -180, 180 and -179 all land on position 44.
    QTest::newRow("-180 is 180") << -180 << -180 << 44 << 167 << 0x14E000u;
    QTest::newRow("-179") << -179 << -179 << 44 << 167 << 0x14E000u;
    QTest::newRow("0") << 0 << 0 << 224 << 852 << 0x6A8000u;
    QTest::newRow("-1") << -1 << -1 << 225 << 856 << 0x6B0000u;
    QTest::newRow("-150") << -150 << -150 << 15 << 57 << 0x072000u;
    QTest::newRow("90") << 90 << 90 << 134 << 510 << 0x3FC000u;
    // Angles in the gap between -135 and -45 snap to one end: -134 to -90 go to -135, and -89 to
    // -46 go to -45.
    QTest::newRow("dead zone -134") << -134 << -135 << 0 << 0 << 0u;
    QTest::newRow("dead zone -100") << -100 << -135 << 0 << 0 << 0u;
    QTest::newRow("dead zone -90") << -90 << -135 << 0 << 0 << 0u;
    QTest::newRow("dead zone -89") << -89 << -45 << 269 << 1023 << 0x7FE000u;
    QTest::newRow("dead zone -60") << -60 << -45 << 269 << 1023 << 0x7FE000u;
    QTest::newRow("dead zone -46") << -46 << -45 << 269 << 1023 << 0x7FE000u;
}

void TestParameters::angleToWord()
{
    QFETCH(int, angle);
    QFETCH(int, snapped);
    QFETCH(int, position);
    QFETCH(int, level);
    QFETCH(quint32, word);

    QCOMPARE(SnapDialAngle(angle), snapped);
    QCOMPARE(DialAngleToPosition(snapped), position);
    QCOMPARE(PositionToLevel(4 * position), level);
    QCOMPARE(LevelToDialWord(level), word);
    // Converting in one call must give the same word as the steps above.
    QCOMPARE(DialAngleToWord(angle), word);
}

void TestParameters::valueToDialAngle_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<quint32>("scale");
    QTest::addColumn<int>("angle");

    // scale is the range the value is read in: full dial words use kDialWordScale, and stepped
    // dials use their step counts.
    QTest::newRow("largest dial word") << 0x7FE000u << kDialWordScale << -45;
    QTest::newRow("zero") << 0u << kDialWordScale << -135;
    // Level 57, sent from -150, reads back one degree off at -149.
    QTest::newRow("level 57 (sent from -150)") << (57u << 13) << kDialWordScale << -149;
    // Words above the largest dial word are held at -45.
    QTest::newRow("0x800000 clamps") << 0x800000u << kDialWordScale << -45;
    QTest::newRow("0xFFFFFFFF clamps") << 0xFFFFFFFFu << kDialWordScale << -45;
    // For a stepped dial, step 24 and step 0 are the two ends, and step 12 shows 90.
    QTest::newRow("low pass step 24") << 24u << kLowPassSteps << -45;
    QTest::newRow("low pass step 12") << 12u << kLowPassSteps << 90;
    QTest::newRow("low pass step 0") << 0u << kLowPassSteps << -135;
    QTest::newRow("high pass step 16 (v 1024)") << 16u << kHighPassSteps << -45;
    QTest::newRow("range step 22") << 22u << kRangeSteps << -45;
    // A value above the step count is read as a dial word instead, here the largest, so it shows
    // -45.
    QTest::newRow("low pass holding a dial word") << 0x7FE000u << kLowPassSteps << -45;
    // Both sides of every segment boundary.
    const int boundaries[][2]
        = { { 169, -179 }, { 170, 180 }, { 339, 135 }, { 340, 136 }, { 511, 90 }, { 512, 89 },
              { 680, 45 }, { 681, 44 }, { 850, 0 }, { 851, -1 }, { 1023, -45 } };
    // Each pair sits on either side of a change of segment; level 169 and 170 straddle the ±180
    // seam.
    for (const auto &b : boundaries) {
        QTest::addRow("level %d", b[0]) << (quint32(b[0]) << 13) << kDialWordScale << b[1];
    }
}

void TestParameters::valueToDialAngle()
{
    QFETCH(quint32, value);
    QFETCH(quint32, scale);
    QFETCH(int, angle);
    QCOMPARE(ValueToDialAngle(value, scale), angle);
}

void TestParameters::readBackLandsNearTheSentAngle()
{
    // A dial set from the word it sent must sit within two degrees of where it was.
    for (int angle = -180; angle <= 180; ++angle) {
        // Dead-zone angles are skipped, since no dial is ever left at one.
        if (SnapDialAngle(angle) != angle)
            continue;
        const int back = ValueToDialAngle(DialAngleToWord(angle), kDialWordScale);
        // Distance is taken around the circle, so 180 and -179 are 1 apart, not 359.
        const int apart = std::abs(angle - back) % 360;
        QVERIFY2(std::min(apart, 360 - apart) <= 2,
            qPrintable(QStringLiteral("%1 came back as %2").arg(angle).arg(back)));
    }
}

void TestParameters::dialShowsAWord_data()
{
    using PT = ParameterTable;
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<int>("angle");
    QTest::addColumn<qint64>("echo"); // -1: the dial sends nothing back

    // A full-range dial echoes the stored word unchanged.
    QTest::newRow("Dry level 57 echoes itself")
        << int(PT::Dry) << (57u << 13) << -149 << qint64(57u << 13);
    QTest::newRow("Input Level, largest word")
        << int(PT::InputLevel) << 0x7FE000u << -45 << qint64(0x7FE000);
    // The echo is a word of its own, 0x400000, not the 0x3FC000 that turning the dial to 90 sends.
    QTest::newRow("Low Pass step 12 echoes its step's dial word")
        << int(PT::LowPass) << 12u << 90 << qint64(0x400000);
    QTest::newRow("High Pass last step") << int(PT::HighPass) << 16u << -45 << qint64(0x7FE000);
    QTest::newRow("Range step 0") << int(PT::Range) << 0u << -135 << qint64(0);
    // Above the step count a stepped dial holds a dial word (a preset saved right after turning
    // it): shown where it was turned, not clamped to the last step, and not echoed.
    QTest::newRow("Low Pass holding level 343")
        << int(PT::LowPass) << 0x2AE000u << 136 << qint64(-1);
    // 17 is above the High Pass step count, so it is read as a dial word of level 0 and shows
    // -135.
    QTest::newRow("High Pass 17 is a dial word") << int(PT::HighPass) << 17u << -135 << qint64(-1);
    QTest::newRow("Range holding the largest word")
        << int(PT::Range) << 0x7FE000u << -45 << qint64(-1);
}

void TestParameters::dialShowsAWord()
{
    QFETCH(int, statusWord);
    QFETCH(quint32, word);
    QFETCH(int, angle);
    QFETCH(qint64, echo);
    // Each row must name a dial, not a switch.
    QCOMPARE(ParameterControls::kindOf(statusWord), ParameterControls::Kind::Dial);
    const ParameterControls::DialShown shown = ParameterControls::dialShown(statusWord, word);
    QCOMPARE(shown.angle, angle);
    // An empty echo is turned into -1 so it can be compared with the column.
    QCOMPARE(shown.echo ? qint64(*shown.echo) : qint64(-1), echo);
}

void TestParameters::switchShowsAWord_data()
{
    using PT = ParameterTable;
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<int>("state"); // -1: the switch keeps its state

    // Wave has its own words, 0x400000 for on and 0x600000 for off; any other word leaves the
    // switch as it was.
    QTest::newRow("Wave on") << int(PT::Wave) << 0x400000u << 1;
    QTest::newRow("Wave off") << int(PT::Wave) << 0x600000u << 0;
    QTest::newRow("Wave 1 keeps") << int(PT::Wave) << 1u << -1;
    // Split reads only 1 and 0; any other value keeps the current state.
    QTest::newRow("Split on") << int(PT::Split) << 1u << 1;
    QTest::newRow("Split off") << int(PT::Split) << 0u << 0;
    QTest::newRow("Split 5 keeps") << int(PT::Split) << 5u << -1;
    // The others are on exactly for 1.
    QTest::newRow("Limit Range UP 1") << int(PT::LimitRangeUP) << 1u << 1;
    QTest::newRow("Limit Range UP 2") << int(PT::LimitRangeUP) << 2u << 0;
    // For these switches even the largest dial word counts as off.
    QTest::newRow("Noise Gate Status dial word") << int(PT::NoiseGateStatus) << 0x7FE000u << 0;
    QTest::newRow("Dominant Notes Cut 1") << int(PT::DominantNotesCut) << 1u << 1;
    QTest::newRow("High Notes Cut 0x400000") << int(PT::HighNotesCut) << 0x400000u << 0;
}

void TestParameters::switchShowsAWord()
{
    QFETCH(int, statusWord);
    QFETCH(quint32, word);
    QFETCH(int, state);
    const std::optional<bool> shown = ParameterControls::switchState(statusWord, word);
    QCOMPARE(shown ? int(*shown) : -1, state);
    // Whatever a switch shows, the word it sends for that state shows it again.
    if (shown) {
        const quint32 sent = ParameterControls::switchWord(statusWord, *shown);
        QCOMPARE(ParameterControls::switchState(statusWord, sent), shown);
    }
}

void TestParameters::harmonicPitchTableFollowsItsFormula()
{
    // Entries run from index 0 to 24 around a centre at index 12: below the centre each step adds
    // 1/48 of 0x800000, above it 1/24, and each result is rounded to a multiple of 8.
    for (int index = 0; index < int(HarmonicPitchTable.size()); ++index) {
        const int s = index - 12;
        const double ratio = s < 0 ? 0.5 + s / 48.0 : 0.5 + s / 24.0;
        // For index 13: 0.5 + 1/24 of 0x800000 is 4544853.33; divided by 8 and rounded it is
        // 568107, and times 8 gives 0x455558.
        const quint32 expected = quint32(std::lround(ratio * 0x800000 / 8.0)) * 8;
        QCOMPARE(HarmonicPitchTable[index], expected);
        QCOMPARE(harmonicPitchIndex(expected), index);
    }
    QCOMPARE(HarmonicPitchTable[0], 0x200000u);
    QCOMPARE(HarmonicPitchTable[12], 0x400000u);
    QCOMPARE(HarmonicPitchTable[13], 0x455558u);
    QCOMPARE(HarmonicPitchTable[24], 0x800000u);
    // The lookup needs the exact rounded word, so the unrounded 0x455555 is not found.
    QCOMPARE(harmonicPitchIndex(0x455555), -1); // unrounded +1 semitone
}

void TestParameters::recordsInCreationOrder()
{
    // A fresh table before any address table is read: assignables start at 0xFFFF and unassigned,
    // standards at 0x0000 with one address each.
    ParameterTable table;
    QStringList assignables;
    for (const assignable_parameter &record : table.assignables()) {
        assignables << record.parameter_name;
        QCOMPARE(record.address, quint16(0xFFFF));
        QVERIFY(!record.is_assigned);
    }
    QStringList standards;
    for (const standard_parameter &record : table.standards()) {
        standards << record.parameter_name;
        QCOMPARE(record.address, quint16(0x0000));
        QCOMPARE(record.num_of_addresses, quint8(1));
    }
    // Creation order, which differs from the status-word order used below (Sub Mix and -1 Oct swap
    // places, for example).
    QCOMPARE(assignables,
        QStringList({ "Input Level", "1st Harmonic Pitch", "Wave Clip", "Dominant Notes Cut",
            "High Notes Cut", "Dry HPF", "Limit Range UP", "Noise Gate Status",
            "Noise Gate Threshold" }));
    QCOMPARE(standards,
        QStringList({ "Dry", "-1 Oct", "Sub Mix", "-2 Oct", "Low Pass", "High Pass", "Range",
            "1st Harmonic", "Wave", "Split" }));
}

void TestParameters::lookupByStatusWordAndName_data()
{
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("assignable");
    QTest::addColumn<int>("tableWord");

    // Names in status-word order, 0 to 18.
    const char *const names[] = { "Dry", "Sub Mix", "-1 Oct", "-2 Oct", "Wave", "Low Pass",
        "High Pass", "1st Harmonic", "Split", "Range", "Input Level", "1st Harmonic Pitch",
        "Wave Clip", "Dominant Notes Cut", "High Notes Cut", "Dry HPF", "Limit Range UP",
        "Noise Gate Status", "Noise Gate Threshold" };
    for (int k = 0; k < ParameterTable::kCount; ++k) {
        // Status words 0-8 are their own table word, Range (9) has none, and 10-18 move up by two
        // to table words 12-20, so Input Level (10) is table word 12.
        const int tableWord = k < 9 ? k : (k == 9 ? -1 : k + 2);
        // Status words from 10 up are assignable.
        QTest::addRow("%d %s", k, names[k])
            << k << QString::fromLatin1(names[k]) << (k >= 10) << tableWord;
    }
}

void TestParameters::lookupByStatusWordAndName()
{
    QFETCH(int, statusWord);
    QFETCH(QString, name);
    QFETCH(bool, assignable);
    QFETCH(int, tableWord);

    ParameterTable table;
    QCOMPARE(ParameterTable::nameOf(statusWord), name);
    QCOMPARE(ParameterTable::statusWordOf(name), statusWord);
    QCOMPARE(ParameterTable::isAssignable(statusWord), assignable);
    QCOMPARE(ParameterTable::tableWordOf(statusWord), tableWord);
    // A status word finds a record only in its own list, and looking up the name finds the same
    // record.
    if (assignable) {
        QVERIFY(!table.standard(statusWord));
        QCOMPARE(table.assignable(statusWord), table.assignable(name));
        QCOMPARE(table.assignable(statusWord)->parameter_name, name);
    } else {
        QVERIFY(!table.assignable(statusWord));
        QCOMPARE(table.standard(statusWord), table.standard(name));
        QCOMPARE(table.standard(statusWord)->parameter_name, name);
    }
    // The common accessors reach the same record.
    table.setValue(statusWord, 0x12345678);
    QCOMPARE(assignable ? table.assignable(name)->value : table.standard(name)->value, 0x12345678u);
    QCOMPARE(table.value(statusWord), 0x12345678u);
}

void TestParameters::carriedAddressTables_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QList<int>>("addresses"); // by status word

    // Status words 0-8, then Range (always 0x0000), then 10-18.
    QTest::newRow("0008") << "BRUMO_MK3_0008"
                          << QList<int> { 0x000B, 0x00E8, 0x0077, 0x0073, 0x0003, 0x00CC, 0x00DE,
                                 0x00A0, 0x00E9, 0x0000, 0x000A, 0x006E, 0x00E7, 0x001B, 0x000C,
                                 0x0000, 0x0000, 0x0000, 0x0000 };
    // 0009 carries the same addresses as 0008.
    QTest::newRow("0009") << "BRUMO_MK3_0009"
                          << QList<int> { 0x000B, 0x00E8, 0x0077, 0x0073, 0x0003, 0x00CC, 0x00DE,
                                 0x00A0, 0x00E9, 0x0000, 0x000A, 0x006E, 0x00E7, 0x001B, 0x000C,
                                 0x0000, 0x0000, 0x0000, 0x0000 };
    QTest::newRow("0010") << "BRUMO_MK3_0010"
                          << QList<int> { 0x000B, 0x00E7, 0x0078, 0x0076, 0x0003, 0x00CB, 0x00DD,
                                 0x00A1, 0x00E8, 0x0000, 0x000A, 0x0073, 0x00E6, 0x001B, 0x000C,
                                 0x0000, 0x0000, 0x0000, 0x0000 };
    // 0011 is 0010 with addresses added for Dry HPF and Limit Range UP.
    QTest::newRow("0011") << "BRUMO_MK3_0011"
                          << QList<int> { 0x000B, 0x00E7, 0x0078, 0x0076, 0x0003, 0x00CB, 0x00DD,
                                 0x00A1, 0x00E8, 0x0000, 0x000A, 0x0073, 0x00E6, 0x001B, 0x000C,
                                 0x0025, 0x0006, 0x0000, 0x0000 };
    QTest::newRow("0012") << "BRUMO_MK3_0012"
                          << QList<int> { 0x0025, 0x00ED, 0x00A5, 0x007B, 0x0002, 0x00CF, 0x00E3,
                                 0x00A6, 0x00EE, 0x0000, 0x000A, 0x0078, 0x00EC, 0x001B, 0x000C,
                                 0x0006, 0x0000, 0x0000, 0x0000 };
    // The resource names differ in letter case, and each one is expected to load.
    QTest::newRow("0013") << "brumo_mk3_0013"
                          << QList<int> { 0x0027, 0x0007, 0x007D, 0x0080, 0x0002, 0x00AF, 0x00BD,
                                 0x007E, 0x00C9, 0x0000, 0x000B, 0x0052, 0x00C6, 0x001D, 0x000E,
                                 0x0006, 0xFF00, 0x00BC, 0x0003 };
}

void TestParameters::carriedAddressTables()
{
    QFETCH(QString, resource);
    QFETCH(QList<int>, addresses);

    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs);
    // loaded() must be true, so a missing resource fails here rather than showing up as wrong
    // addresses.
    QVERIFY(loader.LoadTextResource(resource).loaded());

    ParameterTable table;
    QString problem;
    // problem receives the reason when the table is refused and becomes the failure message.
    QVERIFY2(table.ReadParameterAddresses(lines, &problem), qPrintable(problem));
    for (int k = 0; k < ParameterTable::kCount; ++k)
        QCOMPARE(table.address(k), quint16(addresses[k]));
}

void TestParameters::badAddressTableChangesNothing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");

    // Length 4352, then table words k = 0..20 holding 0x0100 + k.
    QString good = QStringLiteral("001100");
    for (int k = 0; k < ParameterTable::kTableWords; ++k)
        good += QStringLiteral("%1").arg(0x0100 + k, 4, 16, QLatin1Char('0'));
    // 6 length characters plus 21 words of 4 digits make 90.
    QCOMPARE(good.size(), 90);

    QTest::newRow("exactly the table") << good << true;
    QTest::newRow("lower-case digits") << good.toLower() << true;
    // The length is checked exactly, so one character short is refused.
    QTest::newRow("one character short") << good.left(89) << false;
    QTest::newRow("empty") << QString() << false;
    QString lastBad = good;
    lastBad[89] = QLatin1Char('G');
    QTest::newRow("bad last character") << lastBad << false;
    QString firstBad = good;
    firstBad[6] = QLatin1Char(' ');
    QTest::newRow("bad first character") << firstBad + QStringLiteral("00") << false;
    QString unusedBad = good;
    unusedBad[6 + 4 * 10] = QLatin1Char('x'); // inside a word no parameter uses
    // Table words 9 to 11 belong to no status word, yet a bad digit in word 10 still refuses the
    // whole line.
    QTest::newRow("bad unused word") << unusedBad << false;
    QString headerBad = good;
    headerBad[0] = QLatin1Char('Z'); // the length field is not part of the table
    QTest::newRow("bad length field") << headerBad << true;
}

void TestParameters::badAddressTableChangesNothing()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);

    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs);
    // The 0013 addresses are read first, so the test can see that a refused line leaves them in
    // place.
    QVERIFY(loader.LoadTextResource(QStringLiteral("Brumo_MK3_0013")).loaded());
    ParameterTable table;
    QVERIFY(table.ReadParameterAddresses(lines));

    QString problem;
    // This overload reads a single line of text instead of the resource lines.
    QCOMPARE(table.ReadParameterAddresses(line, &problem), accepted);
    // problem is filled exactly when the line is refused.
    QCOMPARE(problem.isEmpty(), accepted);
    if (accepted) {
        // Dry takes table word 0 (0x0100) and Noise Gate Threshold takes table word 20 (0x0114),
        // while Range stays 0x0000 because no word is read for it.
        QCOMPARE(table.address(ParameterTable::Dry), quint16(0x0100));
        QCOMPARE(table.address(ParameterTable::Range), quint16(0x0000));
        QCOMPARE(table.address(ParameterTable::NoiseGateThreshold), quint16(0x0114));
    } else {
        // A refused line leaves the 0013 addresses, such as Dry at 0x0027 and Limit Range UP at
        // 0xFF00.
        QCOMPARE(table.address(ParameterTable::Dry), quint16(0x0027));
        QCOMPARE(table.address(ParameterTable::LimitRangeUP), quint16(0xFF00));
        QCOMPARE(table.address(ParameterTable::NoiseGateThreshold), quint16(0x0003));
    }
}

// Which of the four writer calls a row exercises.
enum class Send { StandardDial, AssignableDial, StandardSwitch, AssignableSwitch };
Q_DECLARE_METATYPE(Send)

void TestParameters::messagesAndLogLines_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<int>("input"); // angle for dials, word for switches
    QTest::addColumn<QString>("logLine");

    // Dry is at 0x0027 in the 0013 table, and -45 gives the word 0x7FE000.
    QTest::newRow("standard dial") << Send::StandardDial << int(ParameterTable::Dry) << -45
                                   << "Send Dry string (standard par): 010027007FE000";
    QTest::newRow("range dial uses address 0")
        << Send::StandardDial << int(ParameterTable::Range) << 0
        << "Send Range string (standard par): 010000006A8000";
    // An assignable dial is logged with the standard tag; of these rows, only the assignable
    // switch logs "assignable par".
    QTest::newRow("assignable dial logs as standard")
        << Send::AssignableDial << int(ParameterTable::InputLevel) << -135
        << "Send Input Level string (standard par): 01000B00000000";
    QTest::newRow("standard switch")
        << Send::StandardSwitch << int(ParameterTable::Wave) << 0x600000
        << "Send Wave string (standard par): 01000200600000";
    QTest::newRow("assignable switch")
        << Send::AssignableSwitch << int(ParameterTable::NoiseGateStatus) << 1
        << "Send Noise Gate Status string (assignable par): 0100BC00000001";
}

void TestParameters::messagesAndLogLines()
{
    QFETCH(Send, send);
    QFETCH(int, statusWord);
    QFETCH(int, input);
    QFETCH(QString, logLine);

    WriterRig rig;
    rig.writer.SendImmediately = true; // dials write at once, so every case can be read back
    switch (send) {
    case Send::StandardDial:
        rig.writer.SendStandardDial(input, rig.standard(statusWord));
        break;
    case Send::AssignableDial:
        rig.writer.SendAssignableDial(input, rig.assignable(statusWord));
        break;
    case Send::StandardSwitch:
        rig.writer.SendStandardSwitch(quint32(input), rig.standard(statusWord));
        break;
    case Send::AssignableSwitch:
        rig.writer.SendAssignableSwitch(quint32(input), rig.assignable(statusWord));
        break;
    }
    // Each send logs exactly one line, and the bytes written are the hex after ": " in that line.
    QCOMPARE(rig.log.lines(), QStringList { logLine });
    const QString hex = logLine.section(QStringLiteral(": "), 1);
    QCOMPARE(rig.bridge.writes, QList<QByteArray> { QByteArray::fromHex(hex.toLatin1()) });
}

void TestParameters::limitRangeUpOnNewestImage()
{
    WriterRig rig;
    // Limit Range UP is at 0xFF00 in the 0013 table, and the switch write goes out at once.
    rig.writer.SendAssignableSwitch(1, rig.assignable(ParameterTable::LimitRangeUP));
    // WriteToDSP builds the same layout from a prefix, an address and a word, and logs it as a DSP
    // write.
    rig.writer.WriteToDSP(
        QStringLiteral("01"), rig.assignable(ParameterTable::LimitRangeUP).address, 0);

    QCOMPARE(rig.bridge.writes.size(), 2);
    QCOMPARE(rig.bridge.writes[0], QByteArray::fromHex("01FF0000000001"));
    QCOMPARE(rig.bridge.writes[1], QByteArray::fromHex("01FF0000000000"));
    QCOMPARE(rig.log.lines().last(), QStringLiteral("write to DSP msg: 01FF0000000000"));
}

void TestParameters::dialsWithinThrottleSendOnlyTheLast()
{
    WriterRig rig;
    // -100 is in the dead zone, so the writer reports the snapped -135 and word 0.
    const auto dry = rig.writer.SendStandardDial(-100, rig.standard(ParameterTable::Dry));
    QCOMPARE(dry.angle, -135);
    QCOMPARE(dry.word, 0u);
    // The first dial starts a 100 ms single-shot throttle and writes nothing yet.
    QVERIFY(rig.writer.Timer1.isActive());
    QVERIFY(rig.writer.Timer1.isSingleShot());
    QCOMPARE(rig.writer.Timer1.interval(), 100);

    // A second dial inside the throttle replaces the waiting one, even when it is for another
    // parameter.
    const auto subMix = rig.writer.SendStandardDial(0, rig.standard(ParameterTable::SubMix));
    QCOMPARE(subMix.angle, 0);
    QCOMPARE(subMix.word, 0x6A8000u);
    QVERIFY(rig.bridge.writes.isEmpty());
    QCOMPARE(rig.log.lines().size(), 2); // both were logged when built

    // When the timer fires, only the last waiting dial goes out: Sub Mix at 0x0007.
    QTRY_COMPARE(rig.bridge.writes.size(), 1);
    QCOMPARE(rig.bridge.writes[0], message(0x0007, 0x6A8000));
    QVERIFY(!rig.writer.Timer1.isActive());
    QVERIFY(!rig.writer.hasPendingDial());

    // Nothing is waiting, so nothing more goes out.
    QTest::qWait(2 * ParameterWriter::kThrottleMs);
    QCOMPARE(rig.bridge.writes.size(), 1);
}

void TestParameters::commandsDuringThrottleGoOutOnceAndUnmixed()
{
    WriterRig rig;
    // This dial waits for the throttle.
    rig.writer.SendAssignableDial(-45, rig.assignable(ParameterTable::WaveClip));
    // A switch, then a shorter command built in TransmitBuffer by someone else.
    rig.writer.SendStandardSwitch(0x400000, rig.standard(ParameterTable::Wave));
    // The raw 0D01 command is built in TransmitBuffer and written with length 2 while the dial
    // message is still waiting.
    MessageExchange::hexToBytes(QStringLiteral("0D01"), rig.transport.TransmitBuffer);
    rig.transport.WriteFTDevice(2);

    // The switch and the raw command go out at once, ahead of the waiting dial.
    QCOMPARE(rig.bridge.writes,
        QList<QByteArray>({ message(0x0002, 0x400000), QByteArray::fromHex("0D01") }));
    // The waiting dial then goes out once with its own bytes intact: Wave Clip at 0x00C6 with the
    // largest word.
    QTRY_COMPARE(rig.bridge.writes.size(), 3);
    QCOMPARE(rig.bridge.writes[2], message(0x00C6, 0x7FE000));
    QTest::qWait(2 * ParameterWriter::kThrottleMs);
    QCOMPARE(rig.bridge.writes.size(), 3);
}

void TestParameters::sendImmediatelyWritesAtOnce()
{
    WriterRig rig;
    // The player turns "Dry" and "-1 Oct"; then stored values are applied at once.
    rig.writer.SendStandardDial(90, rig.standard(ParameterTable::Dry));
    // -1 Oct replaces the waiting Dry.
    rig.writer.SendStandardDial(90, rig.standard(ParameterTable::Minus1Oct));
    // With SendImmediately set, dials write at once: -1 Oct at 0x007D with the word for -45, then
    // Dry HPF at 0x0006 with word 0.
    rig.writer.SendImmediately = true;
    rig.writer.SendStandardDial(-45, rig.standard(ParameterTable::Minus1Oct));
    rig.writer.SendAssignableDial(-135, rig.assignable(ParameterTable::DryHPF));
    rig.writer.SendImmediately = false;

    QCOMPARE(
        rig.bridge.writes, QList<QByteArray>({ message(0x007D, 0x7FE000), message(0x0006, 0) }));
    // The waiting "-1 Oct" word is older than the one just written, so it is dropped, and
    // nothing else waits.
    QVERIFY(!rig.writer.hasPendingDial());
    QVERIFY(!rig.writer.Timer1.isActive());
    QTest::qWait(2 * ParameterWriter::kThrottleMs);
    QCOMPARE(rig.bridge.writes.size(), 2);

    // A waiting message for another parameter survives an immediate write.
    rig.writer.SendStandardDial(90, rig.standard(ParameterTable::Dry));
    rig.writer.SendImmediately = true;
    rig.writer.SendStandardDial(-45, rig.standard(ParameterTable::SubMix));
    rig.writer.SendImmediately = false;
    QCOMPARE(rig.bridge.writes.size(), 3);
    QCOMPARE(rig.bridge.writes[2], message(0x0007, 0x7FE000));
    // When the throttle ends, the waiting Dry still goes out at 0x0027 with the word for 90.
    QTRY_COMPARE(rig.bridge.writes.size(), 4);
    QCOMPARE(rig.bridge.writes[3], message(0x0027, DialAngleToWord(90)));
}

void TestParameters::continuousTurningStillSends()
{
    // A running throttle is not restarted: a dial turned without pause reaches the pedal
    // while it turns, not only after it stops.
    WriterRig rig;
    QElapsedTimer turning;
    turning.start();
    int angle = 180;
    // Each pass turns the dial one degree and waits a fifth of the throttle, for four throttle
    // periods in all.
    while (turning.elapsed() < 4 * ParameterWriter::kThrottleMs) {
        rig.writer.SendStandardDial(--angle, rig.standard(ParameterTable::Dry));
        QTest::qWait(ParameterWriter::kThrottleMs / 5);
    }
    // At least one write must happen while turning, and every write is for Dry, whose messages
    // start with 01 0027.
    QVERIFY(rig.bridge.writes.size() >= 1);
    for (const QByteArray &write : std::as_const(rig.bridge.writes))
        QCOMPARE(write.left(3), QByteArray::fromHex("010027"));
}

QTEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"
