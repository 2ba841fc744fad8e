/*
 * Qt Test suite that checks the pedal simulator at three levels: a SimulatedPedal fed raw command
 * bytes through receive() and read back through takeOutgoing(), a SimulatedBridge that puts that
 * pedal behind a handle-based serial API with line settings and timing, and the standalone
 * simulator program found through BRUMO_PEDAL_SIM. The helpers in the anonymous namespace build
 * command bytes and algorithm images, open the bridge the way the editor does, and turn a status
 * reply into a list of numbers so that tests can compare fields by index. The program tests skip
 * when the variable is unset.
 */
#include "link/bridges/SimulatedBridge.h"
#include "sim/SimulatedPedal.h"

#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Turns a hex literal into the raw bytes the pedal receives, so commands in the tests read like
// the wire.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Reads a status reply the way the line carries it: numbers of one to three ASCII digits, each
// ended by CR, with LF between numbers. Any other byte fails.
bool decodeNumbers(const QByteArray &reply, QList<int> &values)
{
    // Clearing first means a failed decode never leaves values from an earlier call mixed in.
    values.clear();
    // Split on LF only, so every piece must still carry its trailing CR. An empty reply splits
    // into one empty piece, which fails the size check.
    const QList<QByteArray> lines = reply.split('\n');
    for (const QByteArray &line : lines) {
        // A size of 2 to 4 is one to three digits plus CR. For example "12\r\n0\r" splits into
        // "12\r" and "0\r" and gives [12, 0]. "12" alone fails because it has no CR, and "1234\r"
        // fails on length.
        if (line.size() < 2 || line.size() > 4 || !line.endsWith('\r'))
            return false;
        int value = 0;
        // Stops before the final byte, which the check above proved to be CR.
        for (qsizetype i = 0; i + 1 < line.size(); ++i) {
            if (line.at(i) < '0' || line.at(i) > '9')
                return false;
            value = value * 10 + (line.at(i) - '0');
        }
        values.append(value);
    }
    return true;
}

QList<int> requestStatus(SimulatedPedal &pedal)
{
    // A reply that does not decode gives an empty list. The callers' comparisons on mid() then
    // fail outright instead of matching part of a broken reply.
    pedal.receive(hex("0200"));
    QList<int> values;
    if (!decodeNumbers(pedal.takeOutgoing(), values))
        values.clear();
    return values;
}

// Each byte is widened through quint8 so that 0xFF compares as 255, the way decodeNumbers reports
// it, not as -1.
QList<int> bytesOf(const QByteArray &bytes)
{
    QList<int> values;
    for (const char byte : bytes)
        values.append(static_cast<quint8>(byte));
    return values;
}

// A small algorithm image: length, address table, version byte at 124, then zeros.
QByteArray makeImage(const QList<quint16> &table, quint8 versionBcd, int size = 200)
{
    // The image starts as all zeros, so every byte the code below does not set is zero. The size
    // must exceed 124 for the version byte to fit.
    QByteArray image(size, '\0');
    // The length is stored big-endian in three bytes. For size 4640 (0x001220) that gives 00 12
    // 20, and for the default 200 it gives 00 00 C8.
    image[0] = char(size >> 16);
    image[1] = char(size >> 8);
    image[2] = char(size);
    for (int k = 0; k < table.size(); ++k) {
        // Each table word is stored big-endian from byte 3. The 21 words of kTable0008 fill bytes
        // 3 to 44.
        image[3 + 2 * k] = char(table.at(k) >> 8);
        image[4 + 2 * k] = char(table.at(k));
    }
    image[124] = char(versionBcd);
    return image;
}

// The address table of algorithm 0008, whose newer parameters all sit at 0x0000.
const QList<quint16> kTable0008 { 0x000B, 0x00E8, 0x0077, 0x0073, 0x0003, 0x00CC, 0x00DE, 0x00A0,
    0x00E9, 0x004C, 0x005B, 0x0051, 0x000A, 0x006E, 0x00E7, 0x001B, 0x000C, 0x0000, 0x0000, 0x0000,
    0x0000 };

// Gives the bridge a clock that tests move by hand. The returned lambda captures this, so a
// TestClock must outlive any bridge that holds its function. realLineTiming declares the clock
// before the bridge for that reason.
class TestClock {
public:
    qint64 ns = 0;
    std::function<qint64()> function()
    {
        return [this] { return ns; };
    }
};

// Opens the bridge and sets the pedal's line, 115,200 baud 8N1, as the editor's Link does.
FtHandle openBridge(SimulatedBridge &bridge)
{
    // Zero is returned on failure, so callers can QVERIFY the handle.
    FtHandle handle = 0;
    if (bridge.openBySerialNumber(SimulatedBridge::kSerialNumber, handle) != FT_OK)
        return 0;
    bridge.setBaudRate(handle, SimulatedBridge::kPedalBaudRate);
    // Data bits, stop bits and parity, in the order the tests use. Elsewhere parity 2 selects even
    // parity and yields 11 bits a byte.
    bridge.setDataCharacteristics(handle, 8, 0, 0);
    return handle;
}

QByteArray writeAndRead(SimulatedBridge &bridge, FtHandle handle, const QByteArray &bytes)
{
    quint32 written = 0;
    // The write and the read return codes are ignored: a failure shows up as an empty or short
    // reply.
    bridge.write(handle, bytes.constData(), quint32(bytes.size()), written);
    // The buffer is far larger than any reply seen here, an EEPROM dump included, and is cut down
    // to what was read. A reply is only caught if the bridge has already queued it when read runs,
    // which holds for the default timing these tests use with this helper.
    QByteArray reply(70000, '\0');
    quint32 got = 0;
    bridge.read(handle, reply.data(), quint32(reply.size()), got);
    reply.truncate(got);
    return reply;
}

} // namespace

class TestSimulatedPedal : public QObject {
    Q_OBJECT

private slots:
    void statusBlockLayout();
    void commandShowsInStatus_data();
    void commandShowsInStatus();
    void storeSettingsKeepsNineWords();
    void splitOrJoinedInput_data();
    void splitOrJoinedInput();
    void imageUploadSetsVersionAndAddresses();
    void eepromReadAndErase();
    void replyFaults_data();
    void replyFaults();
    void versionOverrides();
    void bridgeListsAndOpens();
    void droppingOffTheBusLooksUnplugged();
    void bootloaderNeedsEvenParity();
    void realLineTiming();
    void programServesPseudoTerminal();
    void programCommandLine_data();
    void programCommandLine();
    void programEndsOnSignalWithFlashWritten_data();
    void programEndsOnSignalWithFlashWritten();
};

// Checks the status block field by field against the pedal's own accessors. Index 0 holds the
// firmware version, indices 1 and 2 the algorithm version in BCD, index 3 the effect number, and
// from index 26 the parameter words.
void TestSimulatedPedal::statusBlockLayout()
{
    SimulatedPedal pedal;
    pedal.receive(hex("0200"));
    const QByteArray reply = pedal.takeOutgoing();

    // Numbers without leading zeros, CR after each, LF only between them.
    QVERIFY(reply.startsWith("12\r\n0\r\n19\r\n0\r\n"));
    // The block ends in CR with no final LF, which is what decodeNumbers requires of its last
    // number.
    QVERIFY(reply.endsWith('\r'));
    QList<int> values;
    QVERIFY2(decodeNumbers(reply, values), reply.constData());
    QCOMPARE(values.size(), SimulatedPedal::kStatusValueCount);

    QCOMPARE(values.at(0), 12);
    QCOMPARE(values.mid(1, 2), QList<int>({ 0x00, 0x13 })); // algorithm 13 as BCD
    QCOMPARE(values.at(3), 0);
    QCOMPARE(values.mid(7, 5), QList<int>({ 0, 0, 0, 0, 0 }));
    QCOMPARE(values.mid(12, 10), QList<int>(10, 0xFF)); // unassigned controls
    QCOMPARE(values.at(24), 0xFF); // standard instrument range
    for (int k = 0; k < SimulatedPedal::kParameterCount; ++k) {
        // Each parameter word appears as four numbers, most significant byte first. Word k starts
        // at index 26 + 4k.
        const quint32 word = pedal.parameterWord(k);
        const QList<int> expected { int(word >> 24), int((word >> 16) & 0xFF),
            int((word >> 8) & 0xFF), int(word & 0xFF) };
        QCOMPARE(values.mid(26 + 4 * k, 4), expected);
    }

    // Effect 12 and algorithm 123 come back in BCD: 123 as 0x01 0x23 and 12 as 0x12, which is why
    // mid(1, 3) expects 1, 0x23 and 0x12 as decimal bytes.
    pedal.setEffectNumber(12);
    pedal.setAlgorithmVersion(123);
    const QList<int> bcd = requestStatus(pedal);
    QCOMPARE(bcd.mid(1, 3), QList<int>({ 0x01, 0x23, 0x12 }));
}

void TestSimulatedPedal::commandShowsInStatus_data()
{
    // The "before" bytes set a value different from the row's result, so the row shows the command
    // changed the pedal and did not just leave a default that happened to match.
    QTest::addColumn<QByteArray>("before"); // moves the pedal away from what the row sets
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray none;

    QTest::newRow("footswitch short preset, long bypass")
        << none << hex("080101") << 4 << hex("03");
    QTest::newRow("footswitch short preset, long preset")
        << none << hex("080100") << 4 << hex("02");
    QTest::newRow("footswitch short bypass, long bypass")
        << none << hex("080001") << 4 << hex("01");
    QTest::newRow("tuning drop D one down") << none << hex("0902FF") << 5 << hex("02FF");
    QTest::newRow("tuning bass three up") << none << hex("090803") << 5 << hex("0803");
    QTest::newRow("assignments") << none << hex("04010001000100C6FFFF000EFFFFFFFD") << 7
                                 << hex("010001000100C6FFFF000EFFFFFFFD");
    QTest::newRow("bypass on") << none << hex("0D01") << 22 << hex("01");
    QTest::newRow("store bypass") << none << hex("1001") << 23 << hex("01");
    QTest::newRow("do not store bypass") << hex("1001") << hex("10FF") << 23 << hex("00");
    QTest::newRow("instrument low") << none << hex("0FBA0203040506B3") << 24 << hex("BA");
    QTest::newRow("instrument standard")
        << hex("0FBA0203040506B3") << hex("0FFF0102030405F1") << 24 << hex("FF");
    // Only the final byte differs from the valid "instrument standard" command. The low instrument
    // set beforehand must survive.
    QTest::newRow("instrument bad checksum ignored")
        << hex("0FBA0203040506B3") << hex("0FFF0102030405F0") << 24 << hex("BA");
    QTest::newRow("MIDI channel 10") << none << hex("070A") << 25 << hex("0A");
    QTest::newRow("MIDI omni") << hex("0709") << hex("0700") << 25 << hex("00");
    QTest::newRow("Dry at 0013's address")
        << none << hex("010027007FE000") << 26 << hex("007FE000");
    // Index 26 + 16 * 4 is parameter word 16.
    QTest::newRow("Limit Range UP at 0xFF00")
        << none << hex("01FF0000000001") << 26 + 16 * 4 << hex("00000001");
    // The filters and the range are kept as the step nearest the dial word.
    QTest::newRow("Range at 0x0000, top of the dial")
        << none << hex("010000007FE000") << 26 + 9 * 4 << hex("00000016");
    // A word of 0x16 without the dial's scaling reads as a dial near zero, so it maps to step 0,
    // not step 22.
    QTest::newRow("Range, a bare step index is a dial at its minimum")
        << none << hex("01000000000016") << 26 + 9 * 4 << hex("00000000");
    QTest::newRow("Low Pass at 0013's address, level 511 of 1023")
        << none << hex("0100AF003FE000") << 26 + 5 * 4 << hex("0000000C");
    QTest::newRow("High Pass at 0013's address, top of the dial")
        << none << hex("0100BD007FE000") << 26 + 6 * 4 << hex("00000010");
    // Index 98 is 26 + 4 * 18, parameter word 18.
    QTest::newRow("Noise Gate Threshold is the last word")
        << none << hex("010003007FE000") << 98 << hex("007FE000");
}

void TestSimulatedPedal::commandShowsInStatus()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, command);
    QFETCH(int, index);
    QFETCH(QByteArray, expected);

    SimulatedPedal pedal;
    // An empty "before" is still passed to receive, so every row takes the same path.
    pedal.receive(before);
    pedal.receive(command);
    // Nothing is queued, and the status request below is the first reply, so takeOutgoing in
    // requestStatus gets the status block alone.
    QCOMPARE(pedal.takeOutgoing(), QByteArray()); // none of these answers
    QCOMPARE(pedal.commandLog().last(), command);
    // The expected bytes are compared as numbers against the decoded fields, starting at the row's
    // index.
    QCOMPARE(requestStatus(pedal).mid(index, expected.size()), bytesOf(expected));
}

void TestSimulatedPedal::storeSettingsKeepsNineWords()
{
    SimulatedPedal pedal;
    // Builds a store-settings command of one code byte and nine 32-bit words. Word i is 0x00100000
    // * i + i, so word 1 is 0x00100001 and word 9 is 0x00900009. The code byte and the nine
    // four-byte words make 37 bytes.
    QByteArray command = hex("03");
    for (quint32 i = 1; i <= 9; ++i)
        command.append(
            QByteArray::fromHex(QByteArray::number(0x00100000 * i + i, 16).rightJustified(8, '0')));
    QCOMPARE(command.size(), 37);
    const quint32 dry = pedal.parameterWord(0);
    pedal.receive(command);

    const QList<int> values = requestStatus(pedal);
    // The nine words show up at index 26 + 40, that is from parameter word 10 through word 18.
    QCOMPARE(values.mid(26 + 40, 36), bytesOf(command.mid(1)));
    QCOMPARE(pedal.parameterWord(0), dry); // standard parameters are not part of it
    QCOMPARE(pedal.storedWord(8), 0x00900009u);

    // Live changes after storing are lost on a power cycle; stored words come back.
    pedal.receive(hex("01000B00000000")); // Input Level at 0013's address
    // The live write zeroes word 10 without touching the stored copy.
    QCOMPARE(pedal.parameterWord(10), 0u);
    // restart() stands for a power cycle, and word 10 comes back from storage as word 1 of the
    // command.
    pedal.restart();
    QCOMPARE(pedal.parameterWord(10), 0x00100001u);
}

void TestSimulatedPedal::splitOrJoinedInput_data()
{
    // Each row feeds the same stream in pieces of this size. Pieces cut through commands, the
    // image included, to show the pedal rebuilds them regardless of where they are split.
    QTest::addColumn<int>("chunk");
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("pairs") << 2;
    QTest::newRow("odd chunks across commands") << 7;
    QTest::newRow("larger than most commands") << 64;
    QTest::newRow("everything at once") << 100000;
}

void TestSimulatedPedal::splitOrJoinedInput()
{
    QFETCH(int, chunk);
    // A 300-byte image sits among the short commands, so some chunk sizes split it many times.
    const QByteArray image = makeImage(kTable0008, 0x08, 300);
    const QList<QByteArray> commands { hex("0D01"), hex("0705"), hex("0200"), image, hex("0902FF"),
        hex("0200"), hex("0C5000000000") };
    QByteArray stream;
    for (const QByteArray &command : commands)
        stream += command;
    // Position 2 lies just after the first command, 0D01, so the stray byte falls between two
    // commands.
    stream.insert(2, char(0x55)); // a byte that starts no command is skipped

    SimulatedPedal pedal;
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        pedal.receive(stream.mid(at, chunk));

    QCOMPARE(pedal.commandLog(), commands);
    // The discard count is exactly the one inserted byte: no byte of a real command was lost.
    QCOMPARE(pedal.discardedBytes(), qint64(1));
    const QByteArray out = pedal.takeOutgoing();
    // Two status blocks, the upload reply between them, the EEPROM dump last.
    const qsizetype upload = out.indexOf(SimulatedPedal::kUploadReply);
    QVERIFY(upload > 0);
    QList<int> first;
    QList<int> second;
    QVERIFY(decodeNumbers(out.left(upload), first));
    // The dump is one marker byte followed by kEepromSize bytes at the very end of the output, so
    // the marker sits kEepromSize + 1 bytes from the end.
    const qsizetype dump = out.size() - 1 - SimulatedPedal::kEepromSize;
    QCOMPARE(quint8(out.at(dump)), SimulatedPedal::kEepromDumpMarker);
    const qsizetype secondStart = upload + SimulatedPedal::kUploadReply.size();
    QVERIFY(decodeNumbers(out.mid(secondStart, dump - secondStart), second));
    // The first status came after bypass on and MIDI channel 5, so it holds bypass 1, stored
    // bypass 0, standard instrument 0xFF and channel 5.
    QCOMPARE(first.mid(22, 4), QList<int>({ 1, 0, 0xFF, 5 }));
    // The second status follows the 0008 image and the tuning command, so it shows algorithm 0x08
    // and tuning 02 FF.
    QCOMPARE(second.mid(1, 2), QList<int>({ 0x00, 0x08 }));
    QCOMPARE(second.mid(5, 2), QList<int>({ 2, 0xFF }));
}

void TestSimulatedPedal::imageUploadSetsVersionAndAddresses()
{
    SimulatedPedal pedal;
    // A new pedal holds the carried image 0013 and takes its addresses from it.
    QCOMPARE(pedal.lastImage().size(), 4352);
    QCOMPARE(quint8(pedal.lastImage().at(124)), quint8(0x13));
    QCOMPARE(pedal.statusWordForAddress(0x00C6), 12); // Wave Clip, table word 14

    const QByteArray image = makeImage(kTable0008, 0x08, 4640);
    pedal.receive(image);
    // The full image length comes from its first three bytes, so the pedal answers only once all
    // 4640 bytes have arrived.
    QCOMPARE(pedal.takeOutgoing(), QByteArray("Upload complete\r\n"));
    QCOMPARE(pedal.lastImage(), image);
    QCOMPARE(pedal.algorithmVersion(), 8);

    // Parameter word 15 is recorded so the test can show that the writes to 0x0000 below leave it
    // alone.
    const quint32 dryHpf = pedal.parameterWord(15);
    pedal.receive(hex("01000B007FE000")); // Dry in 0008
    QCOMPARE(pedal.parameterWord(0), 0x7FE000u);
    // Address 0x0027 is not in the 0008 table, so the write is dropped and word 0 keeps the
    // previous value.
    pedal.receive(hex("01002700000000")); // Dry in 0013: nothing there in 0008
    QCOMPARE(pedal.parameterWord(0), 0x7FE000u);
    // Several parameters share 0x0000 in 0008; only Range takes the write.
    pedal.receive(hex("0100000027E000")); // level 319 of 1023: step 7 of 22
    QCOMPARE(pedal.parameterWord(SimulatedPedal::kRangeWord), 7u);
    QCOMPARE(pedal.parameterWord(15), dryHpf);
    QCOMPARE(pedal.statusWordForAddress(0x00E7), 12); // Wave Clip, table word 14

    // A version byte that is not BCD leaves the version alone.
    pedal.receive(makeImage(kTable0008, 0x1A));
    QCOMPARE(pedal.algorithmVersion(), 8);
    // The five commands are the first image, three parameter writes and the second image. The
    // rejected version still counts as a received command.
    QCOMPARE(pedal.commandLog().size(), 5);
}

void TestSimulatedPedal::eepromReadAndErase()
{
    SimulatedPedal pedal;
    // Sets MIDI channel 5 so the dump can be checked for it at kEeMidiChannel.
    pedal.receive(hex("0705"));
    QByteArray tuning(SimulatedPedal::kTuningDataSize, '\0');
    // Multiplying by 7 gives each byte a value that depends on its position, and the char cast
    // wraps past 255. A misplaced or shifted block therefore fails the comparison.
    for (int i = 0; i < tuning.size(); ++i)
        tuning[i] = char(i * 7);
    pedal.receive(hex("0E") + tuning);
    QCOMPARE(pedal.tuningData(), tuning);

    pedal.receive(hex("0C5000000000"));
    const QByteArray dump = pedal.takeOutgoing();
    // A dump is the marker byte followed by the whole EEPROM.
    QCOMPARE(dump.size(), 1 + SimulatedPedal::kEepromSize);
    QCOMPARE(quint8(dump.at(0)), SimulatedPedal::kEepromDumpMarker);
    QCOMPARE(dump.mid(1), pedal.eeprom());
    QCOMPARE(dump.at(1 + SimulatedPedal::kEeMidiChannel), char(5));
    QCOMPARE(dump.mid(1 + SimulatedPedal::kEeTuningData, tuning.size()), tuning);

    const quint32 dry = pedal.parameterWord(0);
    // The erase is silent: it queues no reply.
    pedal.receive(hex("0B50000000"));
    QCOMPARE(pedal.takeOutgoing(), QByteArray());
    QCOMPARE(pedal.eeprom(), QByteArray(SimulatedPedal::kEepromSize, char(0xFF)));
    const QList<int> values = requestStatus(pedal);
    QCOMPARE(values.at(4), 0xFF);
    // An erased pedal reports 0xFF for the footswitch at index 4 and the MIDI channel at index 25,
    // which is the erased byte value.
    QCOMPARE(values.at(25), 0xFF); // omni as an erased pedal reports it
    QCOMPARE(pedal.parameterWord(0), dry); // the running effect keeps its words

    pedal.receive(hex("0C5100000000"));
    // A second read command gives a dump too, and after the erase it is all 0xFF. Only the bytes
    // after the marker are compared.
    QCOMPARE(pedal.takeOutgoing().mid(1), QByteArray(SimulatedPedal::kEepromSize, char(0xFF)));
}

void TestSimulatedPedal::replyFaults_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("garbage");
    // The cut column is a byte count where -1 means no cut. In the expected length column, -1
    // stands for the full healthy reply.
    QTest::addColumn<int>("expectedLength"); // -1: the whole reply

    QTest::newRow("silent") << true << -1 << false << 0;
    QTest::newRow("cut inside the first number") << false << 1 << false << 1;
    QTest::newRow("cut after 40 bytes") << false << 40 << false << 40;
    QTest::newRow("cut longer than the reply") << false << 100000 << false << -1;
    QTest::newRow("garbage") << false << -1 << true << -1;
    QTest::newRow("garbage cut short") << false << 10 << true << 10;
}

void TestSimulatedPedal::replyFaults()
{
    QFETCH(bool, silent);
    QFETCH(int, cut);
    QFETCH(bool, garbage);
    QFETCH(int, expectedLength);

    // A pedal with no faults supplies the reference reply that every row is measured against.
    SimulatedPedal healthy;
    healthy.receive(hex("0200"));
    const QByteArray whole = healthy.takeOutgoing();

    SimulatedPedal pedal;
    pedal.setFaults({ .silent = silent, .cutReplyAfter = cut, .garbage = garbage });
    pedal.receive(hex("0200"));
    const QByteArray reply = pedal.takeOutgoing();
    // With cut 1 only the first digit arrives. A cut larger than the reply changes nothing, and
    // garbage keeps the length the same.
    QCOMPARE(reply.size(), expectedLength < 0 ? whole.size() : expectedLength);
    if (garbage)
        QVERIFY(reply != whole.left(reply.size()));
    else
        QCOMPARE(reply, whole.left(reply.size()));
    // Faults touch only the answers: the command still arrived and acted.
    pedal.receive(hex("0D01"));
    QCOMPARE(pedal.commandLog().size(), 2);
    QVERIFY(pedal.bypass());
}

void TestSimulatedPedal::versionOverrides()
{
    SimulatedPedal pedal;
    pedal.setFaults({ .firmwareOverride = 11, .algorithmOverride = 12 });
    // The image's version byte 0x14 still sets the algorithm version to 14. The overrides only
    // change what the status block reports, which is firmware 11 and algorithm 0x12.
    pedal.receive(makeImage(kTable0008, 0x14));
    QCOMPARE(pedal.takeOutgoing(), SimulatedPedal::kUploadReply);
    QCOMPARE(pedal.algorithmVersion(), 14);
    QCOMPARE(requestStatus(pedal).mid(0, 3), QList<int>({ 11, 0x00, 0x12 }));
    QCOMPARE(pedal.firmwareVersion(), 12);
}

void TestSimulatedPedal::bridgeListsAndOpens()
{
    SimulatedBridge bridge;
    quint32 count = 0;
    // The bridge lists exactly one device, and index 1 is out of range.
    QCOMPARE(bridge.deviceCount(count), FT_OK);
    QCOMPARE(count, 1u);
    QByteArray serial;
    QByteArray description;
    QCOMPARE(bridge.serialNumber(0, serial), FT_OK);
    QCOMPARE(bridge.description(0, description), FT_OK);
    QCOMPARE(serial, QByteArray("SIMBRUMO0001"));
    QCOMPARE(description, QByteArray("Brumo MK3 (simulated)"));
    QCOMPARE(bridge.serialNumber(1, serial), FT_DEVICE_NOT_FOUND);

    FtHandle handle = 0;
    QCOMPARE(bridge.openBySerialNumber("FT000001", handle), FT_DEVICE_NOT_FOUND);
    QCOMPARE(bridge.openBySerialNumber(serial, handle), FT_OK);
    FtHandle second = 0;
    // The device is already open, so a second open by index is refused until the first handle is
    // closed.
    QCOMPARE(bridge.openByIndex(0, second), FT_DEVICE_NOT_OPENED);
    QCOMPARE(bridge.setBaudRate(handle, 0), FT_INVALID_BAUD_RATE);
    QCOMPARE(bridge.setDataCharacteristics(handle, 8, 1, 0), FT_INVALID_PARAMETER);
    // handle + 1 is a handle the bridge never issued. It is rejected whatever the call.
    QCOMPARE(bridge.setBaudRate(handle + 1, 115200), FT_INVALID_HANDLE);

    // The chip starts at 9600 baud: a request sent before the line is set never reaches the
    // pedal, as framing errors swallow it on the wire.
    QCOMPARE(bridge.lineSettings().baudRate, 9600u);
    QVERIFY(writeAndRead(bridge, handle, hex("0200")).isEmpty());
    QVERIFY(bridge.pedal().commandLog().isEmpty());
    // Both bytes of the request are counted as line errors.
    QCOMPARE(bridge.lineErrorBytes(), 2);
    QCOMPARE(bridge.setBaudRate(handle, 115200), FT_OK);
    QCOMPARE(bridge.setDataCharacteristics(handle, 8, 0, 0), FT_OK);

    // The chip keeps its settings across a close and an open.
    QCOMPARE(bridge.close(handle), FT_OK);
    QCOMPARE(bridge.openBySerialNumber(serial, handle), FT_OK);
    QCOMPARE(bridge.lineSettings().baudRate, 115200u);

    const QByteArray reply = writeAndRead(bridge, handle, hex("0200"));
    QList<int> values;
    QVERIFY(decodeNumbers(reply, values));
    QCOMPARE(values.size(), SimulatedPedal::kStatusValueCount);
    QCOMPARE(bridge.pedal().commandLog(), QList<QByteArray>({ hex("0200") }));

    // A purge takes what is queued.
    quint32 written = 0;
    quint32 queued = 0;
    QCOMPARE(bridge.write(handle, "\x02\x00", 2, written), FT_OK);
    QCOMPARE(bridge.queueStatus(handle, queued), FT_OK);
    // The reply to the 2-byte request is queued at once with the default timing, and it is the
    // same size as the status reply read above.
    QCOMPARE(queued, quint32(reply.size()));
    QCOMPARE(bridge.purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    QCOMPARE(bridge.queueStatus(handle, queued), FT_OK);
    QCOMPARE(queued, 0u);

    QCOMPARE(bridge.close(handle), FT_OK);
    QCOMPARE(bridge.close(handle), FT_INVALID_HANDLE);
    // After both closes the device opens again, and the new handle differs from the closed one.
    QCOMPARE(bridge.openByIndex(0, second), FT_OK);
    QVERIFY(second != handle);
}

void TestSimulatedPedal::droppingOffTheBusLooksUnplugged()
{
    SimulatedBridge bridge;
    // The fault counts bytes received by the pedal. The first request uses two of them, and the
    // next write uses the rest.
    bridge.pedal().setFaults({ .dropOffAfter = 4 });
    const FtHandle handle = openBridge(bridge);
    QVERIFY(handle);

    QVERIFY(!writeAndRead(bridge, handle, hex("0200")).isEmpty());
    // The fourth byte completes the bypass command; then the pedal is gone, and so is the
    // status request that came in the same write.
    quint32 written = 0;
    QCOMPARE(bridge.write(handle, "\x0D\x01\x02\x00", 4, written), FT_OK);
    QVERIFY(bridge.pedal().bypass());
    // The log holds the first status request and the bypass command. The request in the same write
    // after the drop is not logged.
    QCOMPARE(bridge.pedal().commandLog().size(), 2);

    quint32 queued = 0;
    char byte = 0;
    quint32 got = 0;
    // After the drop, every handle call below fails with FT_IO_ERROR except close. deviceCount
    // reports no device, and opening by serial number finds nothing.
    QCOMPARE(bridge.queueStatus(handle, queued), FT_IO_ERROR);
    QCOMPARE(bridge.read(handle, &byte, 1, got), FT_IO_ERROR);
    QCOMPARE(bridge.write(handle, "\x02\x00", 2, written), FT_IO_ERROR);
    QCOMPARE(bridge.purge(handle, FT_PURGE_RX), FT_IO_ERROR);
    QCOMPARE(bridge.setBaudRate(handle, 115200), FT_IO_ERROR);
    quint32 count = 1;
    QCOMPARE(bridge.deviceCount(count), FT_OK);
    QCOMPARE(count, 0u);
    QCOMPARE(bridge.close(handle), FT_OK);
    FtHandle again = 0;
    QCOMPARE(bridge.openBySerialNumber(SimulatedBridge::kSerialNumber, again), FT_DEVICE_NOT_FOUND);

    // The faults are cleared before plugIn so the pedal does not drop off again after four more
    // bytes.
    bridge.pedal().setFaults({});
    bridge.plugIn();
    again = openBridge(bridge);
    QVERIFY(again);
    QVERIFY(!writeAndRead(bridge, again, hex("0200")).isEmpty());
}

void TestSimulatedPedal::bootloaderNeedsEvenParity()
{
    SimulatedBridge bridge;
    const FtHandle handle = openBridge(bridge);
    QVERIFY(handle);
    quint32 written = 0;

    // The pedal's protocol is not heard at even parity.
    QCOMPARE(bridge.setDataCharacteristics(handle, 8, 0, 2), FT_OK);
    // Under even parity the two bytes of the 8N1 request are counted as line errors and the pedal
    // hears nothing. The start bit, 8 data bits, parity bit and stop bit make 11 bits a byte.
    QCOMPARE(writeAndRead(bridge, handle, hex("0200")), QByteArray());
    QCOMPARE(bridge.lineErrorBytes(), qint64(2));
    QCOMPARE(bridge.bitsPerByte(), 11);

    QCOMPARE(bridge.setDataCharacteristics(handle, 8, 0, 0), FT_OK);
    // The upgrade command is sent at 8N1, where the normal protocol is heard, and it moves the
    // pedal into the bootloader.
    QCOMPARE(bridge.write(handle, SimulatedPedal::kUpgradeCommand.constData(), 8, written), FT_OK);
    QCOMPARE(bridge.pedal().mode(), SimulatedPedal::Mode::Bootloader);
    QCOMPARE(writeAndRead(bridge, handle, "\x7F"), QByteArray()); // still 8N1
    QCOMPARE(bridge.setDataCharacteristics(handle, 8, 0, 2), FT_OK);
    // The baud rate stays at 115200 across the mode change. Only the parity has to change for the
    // bootloader to answer.
    QCOMPARE(writeAndRead(bridge, handle, "\x7F"), QByteArray("\x79"));
    QCOMPARE(bridge.lineSettings().parity, quint8(2));
    QCOMPARE(bridge.lineSettings().baudRate, 115200u);

    bridge.pedal().setFaults({ .nack = true });
    // With the nack fault the same byte gets 0x1F in place of 0x79.
    QCOMPARE(writeAndRead(bridge, handle, "\x7F"), QByteArray("\x1F"));

    // Firmware older than 9 has no upgrade command: it must be started in the bootloader.
    SimulatedPedal old;
    old.setFirmwareVersion(8);
    // The pedal ignores the upgrade command, stays in Normal mode, and can only be put in the
    // bootloader directly.
    old.receive(SimulatedPedal::kUpgradeCommand);
    QCOMPARE(old.mode(), SimulatedPedal::Mode::Normal);
    old.enterBootloader();
    old.receive("\x7F");
    QCOMPARE(old.takeOutgoing(), QByteArray("\x79"));
}

void TestSimulatedPedal::realLineTiming()
{
    TestClock clock;
    SimulatedBridge bridge;
    bridge.setClock(clock.function());
    bridge.setTiming(SimulatedBridge::Timing::RealLine);
    // The turnaround is the pedal's delay between the end of a request and the first reply byte:
    // here 1 ms, or 1,000,000 ns.
    bridge.setTurnaround(std::chrono::milliseconds(1));
    const FtHandle handle = openBridge(bridge);
    QVERIFY(handle);
    QCOMPARE(bridge.bitsPerByte(), 10);

    SimulatedPedal reference;
    reference.receive(hex("0200"));
    const qint64 replySize = reference.takeOutgoing().size();

    // One 8N1 byte is 10 bits: 10,000,000,000 / 115200 gives 86,805 ns after integer division.
    const qint64 byteNs = 10 * 1'000'000'000LL / 115200;
    quint32 written = 0;
    quint32 queued = 0;
    QCOMPARE(bridge.write(handle, "\x02\x00", 2, written), FT_OK);
    // The request crosses the line, the pedal turns around, the reply follows byte by byte.
    const qint64 replyStart = 2 * byteNs + 1'000'000;
    // One nanosecond before the first byte is complete, nothing is queued.
    clock.ns = replyStart + byteNs - 1;
    bridge.queueStatus(handle, queued);
    QCOMPARE(queued, 0u);
    // Five byte times after the reply starts, exactly five bytes have arrived.
    clock.ns = replyStart + 5 * byteNs;
    bridge.queueStatus(handle, queued);
    QCOMPARE(queued, 5u);

    // Purging takes only what has arrived; the rest keeps coming.
    QCOMPARE(bridge.purge(handle, FT_PURGE_RX), FT_OK);
    // This is the moment the last reply byte lands. Only the five purged bytes are missing.
    clock.ns = replyStart + replySize * byteNs;
    bridge.queueStatus(handle, queued);
    QCOMPARE(qint64(queued), replySize - 5);

    // Even parity adds a bit a byte: the bootloader's acknowledge comes back 11 bits a byte.
    bridge.purge(handle, FT_PURGE_RX);
    bridge.write(handle, SimulatedPedal::kUpgradeCommand.constData(), 8, written);
    bridge.setDataCharacteristics(handle, 8, 0, 2);
    // The clock moves 10 ms, far beyond the 8 * 86,805 ns that the eight upgrade bytes need,
    // before the single byte is timed.
    const qint64 start = clock.ns += 10'000'000;
    // With even parity a byte is 11 bits: 11,000,000,000 / 115200 gives 95,486 ns.
    const qint64 evenByteNs = 11 * 1'000'000'000LL / 115200;
    bridge.write(handle, "\x7F", 1, written);
    // One byte goes out, the pedal turns around, and one byte comes back, for a total of 2 *
    // 95,486 + 1,000,000 ns. One nanosecond before that total nothing is queued, and at the total
    // exactly one byte is.
    clock.ns = start + 2 * evenByteNs + 1'000'000 - 1;
    bridge.queueStatus(handle, queued);
    QCOMPARE(queued, 0u);
    clock.ns += 1;
    bridge.queueStatus(handle, queued);
    QCOMPARE(queued, 1u);
}

void TestSimulatedPedal::programServesPseudoTerminal()
{
    const QString program = qEnvironmentVariable("BRUMO_PEDAL_SIM");
    if (program.isEmpty())
        QSKIP("Set BRUMO_PEDAL_SIM to the brumo-pedal-sim program to run this test.");

    QProcess sim;
    sim.start(program, { "--firmware", "11", "--algorithm", "14" });
    QVERIFY2(sim.waitForStarted(5000), qPrintable(sim.errorString()));
    // The program's first line of standard output is the pseudo-terminal path the test opens.
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 5000);
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY2(path.startsWith("/dev/"), qPrintable(path));

    QSerialPort port(path);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    port.setBaudRate(115200);
    QCOMPARE(port.write(hex("0200")), qint64(2));
    QVERIFY(port.waitForBytesWritten(1000));

    // A SimulatedPedal with the same versions as the command line gives the bytes the program must
    // send.
    SimulatedPedal reference;
    reference.setFirmwareVersion(11);
    reference.setAlgorithmVersion(14);
    reference.receive(hex("0200"));
    const QByteArray expected = reference.takeOutgoing();

    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    // Reads in 100 ms waits until the expected size arrives or 5 s pass. A short reply then fails
    // the comparison below and does not hang the test.
    while (reply.size() < expected.size() && timer.elapsed() < 5000) {
        if (port.waitForReadyRead(100))
            reply += port.readAll();
    }
    QCOMPARE(reply, expected);
    QList<int> values;
    QVERIFY(decodeNumbers(reply, values));
    QCOMPARE(values.mid(0, 3), QList<int>({ 11, 0x00, 0x14 }));

    port.close();
    sim.closeWriteChannel(); // the program ends when its input closes
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

void TestSimulatedPedal::programCommandLine_data()
{
    // Answers that need no pseudo-terminal; mistakes are usage errors (2) and name the program
    // as typed, not by the path it was started with.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString usage = QStringLiteral("Usage: brumo-pedal-sim [options]\n");
    QTest::newRow("help") << QStringList { "--help" } << 0 << usage << QString();
    QTest::newRow("version") << QStringList { "--version" } << 0
                             << QStringLiteral("brumo-pedal-sim 1.16\n") << QString();
    QTest::newRow("unknown option")
        << QStringList { "--bogus" } << 2 << QString()
        << QStringLiteral("brumo-pedal-sim: Unknown option 'bogus'.\n\n") + usage;
    QTest::newRow("option without its value")
        << QStringList { "--silent", "--cut-reply" } << 2 << QString()
        << QStringLiteral("brumo-pedal-sim: Missing value after '--cut-reply'.\n\n") + usage;
    QTest::newRow("not a number")
        << QStringList { "--firmware", "twelve" } << 2 << QString()
        << QStringLiteral("brumo-pedal-sim: --firmware needs a whole number of at least 0\n\n")
            + usage;
    QTest::newRow("latency timer beyond the chip's")
        << QStringList { "--line-timing", "--latency-timer", "256" } << 2 << QString()
        << QStringLiteral("brumo-pedal-sim: --latency-timer takes 1 to 255 milliseconds\n\n")
            + usage;
    QTest::newRow("flash to start from that is none")
        << QStringList { "--bootloader", "--flash-in", "/nonexistent/flash.bin" } << 1 << QString()
        << QStringLiteral("brumo-pedal-sim: /nonexistent/flash.bin holds no 128 KB flash image\n");
    QTest::newRow("fault without its kind")
        << QStringList { "--bootloader-fault", "data" } << 2 << QString()
        << QStringLiteral("brumo-pedal-sim: --bootloader-fault needs STEP:KIND[:SKIP[:TIMES]]\n\n")
            + usage;
    QTest::newRow("stray argument")
        << QStringList { "--flash-out", "a.bin", "b.bin" } << 2 << QString()
        << QStringLiteral("brumo-pedal-sim: unexpected argument: b.bin\n\n") + usage;
}

void TestSimulatedPedal::programCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QString program = qEnvironmentVariable("BRUMO_PEDAL_SIM");
    if (program.isEmpty())
        QSKIP("Set BRUMO_PEDAL_SIM to the brumo-pedal-sim program to run this test.");
    QProcess sim;
    sim.start(program, arguments);
    QVERIFY(sim.waitForFinished(5000));
    // Both streams are read after the process finishes. The full text is printed when a check
    // fails.
    const QString said = QString::fromLocal8Bit(sim.readAllStandardOutput());
    const QString complained = QString::fromLocal8Bit(sim.readAllStandardError());
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QVERIFY2(sim.exitCode() == exitCode, qPrintable(said + complained));
    // The checks match on a prefix, so the program may print more after the expected text.
    QVERIFY2(out.isEmpty() ? said.isEmpty() : said.startsWith(out), qPrintable(said));
    QVERIFY2(
        err.isEmpty() ? complained.isEmpty() : complained.startsWith(err), qPrintable(complained));
}

void TestSimulatedPedal::programEndsOnSignalWithFlashWritten_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("interrupt (Ctrl+C)") << int(SIGINT);
    QTest::newRow("terminate (kill)") << int(SIGTERM);
    QTest::newRow("hang-up (terminal closed)") << int(SIGHUP);
}

void TestSimulatedPedal::programEndsOnSignalWithFlashWritten()
{
    QFETCH(int, signalNumber);
    const QString program = qEnvironmentVariable("BRUMO_PEDAL_SIM");
    if (program.isEmpty())
        QSKIP("Set BRUMO_PEDAL_SIM to the brumo-pedal-sim program to run this test.");
    QTemporaryDir folder;
    const QString flashOut = folder.filePath(QStringLiteral("flash.bin"));
    QProcess sim;
    // Standard input stays open: only the signal can end it.
    sim.start(program, { "--bootloader", "--firmware", "9", "--flash-out", flashOut });
    QVERIFY2(sim.waitForStarted(5000), qPrintable(sim.errorString()));
    // The first output line shows the program is up before the signal is sent.
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 5000);
    QVERIFY(::kill(pid_t(sim.processId()), signalNumber) == 0);
    QVERIFY(sim.waitForFinished(5000));
    // It ends as the signal asked, so whoever started it can tell.
    QCOMPARE(sim.exitStatus(), QProcess::CrashExit);
    // For a process ended by a signal, QProcess reports CrashExit and gives the signal number as
    // the exit code.
    QCOMPARE(sim.exitCode(), signalNumber);

    // No commands reach the program, so its flash must match the 128 KB flash of a fresh firmware
    // 9 pedal in the bootloader.
    SimulatedPedal reference;
    reference.setFirmwareVersion(9);
    reference.enterBootloader();
    QFile file(flashOut);
    QVERIFY2(file.open(QIODevice::ReadOnly), "the flash was not written");
    const QByteArray flash = file.readAll();
    QCOMPARE(flash.size(), 128 * 1024);
    QVERIFY(flash == reference.bootloader().flash());
}

QTEST_GUILESS_MAIN(TestSimulatedPedal)
#include "tst_simulated_pedal.moc"
