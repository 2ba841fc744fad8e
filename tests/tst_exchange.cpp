/*
 * Tests the exchange that turns the pedal's decimal-line replies into byte values and writes hex
 * commands as raw bytes. Static decodeReply cases run alone. Every other case builds a Line and
 * sets bridge.incoming or bridge.failures before calling the exchange. It then checks the outcome,
 * received_bytes_array, the log lines and the messages ScriptedDialogs recorded. ReadDecodedReply
 * and ReadRawReply wait up to a given limit. PollIncoming, the periodic read, only counts bytes,
 * and it also turns error reporting back on.
 */
#include "log/ConsoleLog.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/ScriptedDialogs.h"
#include "support/FakeBridge.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;

// One transport and exchange over a scripted bridge with an open device.
struct Line
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    MemoryLog log;
    // Members are built in declaration order, so bridge and dialogs exist before transport takes
    // them, and transport and log exist before exchange takes them; reordering the fields would
    // hand out references to unbuilt objects.
    UsbTransport transport{bridge, dialogs};
    MessageExchange exchange{transport, log, dialogs};

    Line()
    {
        // The device must be in the list before the open, which looks it up by the serial "A1";
        // every test therefore starts with a device already open.
        bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
        transport.Open_USB_Device_By_Serial_Number(QStringLiteral("A1"));
    }
};

class TestExchange : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void unreadableNumberIsReported();
    void repliesWithOtherThanDigitsAreRefusedWhole_data();
    void repliesWithOtherThanDigitsAreRefusedWhole();
    void decodedReadTakesOnlyThisReply();
    void decodedReadJoinsPieces();
    void silentPedalEndsAtTheLimit();
    void failedQueryEndsTheWait();
    void malformedCommandsAreRefused_data();
    void malformedCommandsAreRefused();
    void commandsAreWrittenByteForByte();
    void lineSettings();
    void rawReadInUpgradeMode_data();
    void rawReadInUpgradeMode();
    void periodicReadRestoresReporting();
    void periodicReadOnlyCountsBytes();
};

// Each int is narrowed to char, so 255 becomes the byte 0xFF and a QByteArray can be written as
// plain numbers.
static QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

void TestExchange::decoding_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("values");
    // Each line holds one decimal number and yields one byte; the log test further down shows
    // these as 09, 0C and FF.
    QTest::newRow("9, 12, 255") << QByteArray("9\r\n12\r\n255\r\n") << bytes({9, 12, 255});
    // Only the low byte survives: 300 - 256 = 44, which is 0x2C.
    QTest::newRow("300 keeps its low byte") << QByteArray("300\r\n") << bytes({44});
    // A four-digit line is not taken as a number; the value before it, 7, is written again in its
    // place.
    QTest::newRow("four digits repeat the previous value")
        << QByteArray("7\r\n1234\r\n") << bytes({7, 7});
    QTest::newRow("empty line repeats the previous value")
        << QByteArray("5\r\n\r\n") << bytes({5, 5});
    // With no value before it, a blank first line counts as 0.
    QTest::newRow("empty line at the start gives 0") << QByteArray("\r\n8\r\n") << bytes({0, 8});
    // A bare carriage return ends a number just as CR LF does.
    QTest::newRow("number straight after a carriage return")
        << QByteArray("1\r2\r") << bytes({1, 2});
    // An empty reply still succeeds and decodes to nothing.
    QTest::newRow("nothing") << QByteArray() << QByteArray();
}

void TestExchange::decoding()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, values);
    QByteArray decoded;
    QString bad;
    // Every row here decodes without error; bad is only read in the failing case below.
    QVERIFY(MessageExchange::decodeReply(reply, decoded, bad));
    QCOMPARE(decoded, values);
}

void TestExchange::unreadableNumberIsReported()
{
    QByteArray decoded;
    QString bad;
    // 0x3B and 0x3C are no digits: their low halves are letters.
    QVERIFY(!MessageExchange::decodeReply(bytes({'1', 0x0D, 0x0A, 0x3B, 0x3C, 0x0D}), decoded, bad));
    // Decoding stops at the bad line but keeps what came before it, so decoded holds the 1.
    QCOMPARE(decoded, bytes({1}));
    // bad holds the low hex digits of the two refused bytes, B and C.
    QCOMPARE(bad, QStringLiteral("BC"));
}

void TestExchange::repliesWithOtherThanDigitsAreRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    // The column shown is the first byte that is neither a digit nor a line end. Letters and
    // punctuation appear as themselves. A control byte and the space appear as 0x and two hex
    // digits. Only the first bad byte is named, so ";<" shows ";".
    QTest::newRow("a letter after a digit") << QByteArray("12\r\n1a\r") << "a";
    QTest::newRow("a letter that would repeat a value") << QByteArray("12\r\n9z\r") << "z";
    QTest::newRow("punctuation") << QByteArray("12\r\n;<\r") << ";";
    QTest::newRow("a control byte") << QByteArray("12\r\n\x1b\r") << "0x1B";
    QTest::newRow("a space") << QByteArray("12 \r") << "0x20";
}

void TestExchange::repliesWithOtherThanDigitsAreRefusedWhole()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    Line line;
    // The buffer is preset so the test can see that a refused reply leaves it untouched.
    line.exchange.received_bytes_array = bytes({7, 7});
    line.bridge.incoming = reply;
    const auto result = line.exchange.ReadDecodedReply(1s);
    QCOMPARE(result.outcome, MessageExchange::ReplyOutcome::Unreadable);
    // The reply is refused with exactly one message, which quotes the byte.
    QCOMPARE(line.dialogs.messages(),
             QStringList{QStringLiteral("The pedal's status reply holds \"%1\" where only digits and "
                                        "line ends belong, so nothing was taken from it. Choose "
                                        "Request to ask again.").arg(shown)});
    // Nothing of it was decoded, not even the well-formed numbers before the bad byte.
    QCOMPARE(line.exchange.received_bytes_array, bytes({7, 7}));
}

void TestExchange::decodedReadTakesOnlyThisReply()
{
    Line line;
    line.bridge.incoming = "9\r\n12\r\n255\r\n";
    auto reply = line.exchange.ReadDecodedReply(1s);
    QCOMPARE(reply.outcome, MessageExchange::ReplyOutcome::Received);
    // Three numbers give valueCount 3, and the log lists each value by index as two upper-case hex
    // digits.
    QCOMPARE(reply.valueCount, 3);
    // Only the first five log lines are compared, so further lines do not fail the test.
    QCOMPARE(line.log.lines().mid(0, 5),
             (QStringList{"num of bytes received: 3", "received_bytes_array size: 3", "0:    09",
                          "1:    0C", "2:    FF"}));

    // A shorter reply: the bytes the longer one left in the buffer are not decoded with it.
    line.log.clear();
    line.bridge.incoming = "7\r\n";
    reply = line.exchange.ReadDecodedReply(1s);
    // The buffer is replaced rather than written over: after the three-value reply, one value
    // leaves exactly {7}, not {7, 12, 255}.
    QCOMPARE(reply.valueCount, 1);
    QCOMPARE(line.exchange.received_bytes_array, bytes({7}));
    QCOMPARE(line.log.lines(),
             (QStringList{"num of bytes received: 1", "received_bytes_array size: 1", "0:    07"}));
}

void TestExchange::decodedReadJoinsPieces()
{
    Line line;
    // The first piece stops inside "20". The read must keep the pending "2" and join it with the
    // "0" that arrives later.
    line.bridge.incoming = "10\r\n2";
    // The timer can only fire while ReadDecodedReply is waiting, so this also shows that the wait
    // lets queued events run.
    QTimer::singleShot(15, [&] { line.bridge.incoming += "0\r\n30\r\n"; });
    const auto reply = line.exchange.ReadDecodedReply(1s);
    QCOMPARE(reply.outcome, MessageExchange::ReplyOutcome::Received);
    QCOMPARE(line.exchange.received_bytes_array, bytes({10, 20, 30}));
}

void TestExchange::silentPedalEndsAtTheLimit()
{
    Line line;
    // Preset so that a timeout can be seen to leave the buffer as it was.
    line.exchange.received_bytes_array = bytes({1, 2});
    QElapsedTimer clock;
    clock.start();
    const auto reply = line.exchange.ReadDecodedReply(200ms);
    QCOMPARE(reply.outcome, MessageExchange::ReplyOutcome::TimedOut);
    // The 190 ms floor allows 10 ms of timer slack on the 200 ms limit.
    QVERIFY(clock.elapsed() >= 190);
    QCOMPARE(line.exchange.received_bytes_array, bytes({1, 2}));
    const auto raw = line.exchange.ReadRawReply(100ms);
    QCOMPARE(raw.outcome, MessageExchange::ReplyOutcome::TimedOut);
    QVERIFY(raw.text.isEmpty());
}

void TestExchange::failedQueryEndsTheWait()
{
    Line line;
    // From here on, every queue-status query on the bridge fails with FT_IO_ERROR.
    line.bridge.failures.insert("queue", FT_IO_ERROR);
    // The limit is 5 s, but the outcome is QueryFailed, not TimedOut: the failed query ends the
    // wait.
    const auto reply = line.exchange.ReadDecodedReply(5s);
    QCOMPARE(reply.outcome, MessageExchange::ReplyOutcome::QueryFailed);
    // A failure that looks like a pulled cable says what to do about it, once.
    QCOMPARE(line.dialogs.messages(),
             QStringList{"FT_GetQueueStatus - General IO error...\n\nThe pedal is no longer "
                         "connected. Check the USB cable, then use Scan."});
    // The transport now counts the line as lost, and that is what keeps a later failure from
    // speaking again.
    QVERIFY(line.transport.lineLost());
    QCOMPARE(line.exchange.ReadDecodedReply(5s).outcome,
             MessageExchange::ReplyOutcome::QueryFailed);
    // The second failed read added no message, so the count is still 1.
    QCOMPARE(line.dialogs.messages().size(), 1);
}

void TestExchange::malformedCommandsAreRefused_data()
{
    QTest::addColumn<QString>("text");
    // A command must be a non-empty, even-length run of hex digits only; each row breaks exactly
    // one of those rules.
    QTest::newRow("letter that is no digit") << "01G2";
    QTest::newRow("odd length") << "020";
    QTest::newRow("blank inside") << "02 0";
    QTest::newRow("empty") << "";
}

void TestExchange::malformedCommandsAreRefused()
{
    QFETCH(QString, text);
    Line line;
    QVERIFY(!line.exchange.SendHexCommand(text));
    // The text is refused before anything is written, and the single message quotes it.
    QVERIFY(line.bridge.writes.isEmpty());
    QCOMPARE(line.dialogs.messages().size(), 1);
    QVERIFY(line.dialogs.messages().first().contains(text));
}

void TestExchange::commandsAreWrittenByteForByte()
{
    Line line;
    // TransmitBuffer is prefilled with 0x55 so that any leftover buffer bytes would show up in the
    // write.
    line.transport.TransmitBuffer.fill('\x55', 16);
    QVERIFY(line.exchange.SendHexCommand(QStringLiteral("01ff00007FE000")));
    // Lower- and upper-case digits are both taken; the seven pairs go out as exactly seven bytes
    // in a single write.
    QCOMPARE(line.bridge.writes, QList<QByteArray>{bytes({0x01, 0xFF, 0x00, 0x00, 0x7F, 0xE0, 0x00})});
}

void TestExchange::lineSettings()
{
    Line line;
    // BootloaderLine sets all four transport fields, and NormalLine sets Parity back to 0.
    line.exchange.LoadLineSettings(MessageExchange::BootloaderLine);
    QCOMPARE(line.transport.BaudRate, 115200u);
    QCOMPARE(line.transport.WordLength, quint8(8));
    QCOMPARE(line.transport.StopBits, quint8(0));
    QCOMPARE(line.transport.Parity, quint8(2));
    line.exchange.LoadLineSettings(MessageExchange::NormalLine);
    QCOMPARE(line.transport.Parity, quint8(0));
}

void TestExchange::rawReadInUpgradeMode_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("acknowledge") << bytes({0x79}) << "79";
    QTest::newRow("refusal") << bytes({0x1F}) << "1F";
    // Only the first byte of the answer becomes text, as two upper-case hex digits; 0x11 and 0x22
    // are dropped.
    QTest::newRow("first byte only") << bytes({0x79, 0x11, 0x22}) << "79";
}

void TestExchange::rawReadInUpgradeMode()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    Line line;
    line.exchange.setFirmwareUpgradeMode(true);
    line.bridge.incoming = answer;
    const auto reply = line.exchange.ReadRawReply(1s);
    QCOMPARE(reply.outcome, MessageExchange::ReplyOutcome::Received);
    QCOMPARE(reply.text, text);
}

void TestExchange::periodicReadRestoresReporting()
{
    // With reporting off at start-up, a failed write shows nothing until the first periodic
    // read has run; from then on it is reported.
    Line line;
    line.transport.setReportErrors(false);
    line.bridge.failures.insert("write", FT_FAILED_TO_WRITE_DEVICE);
    line.exchange.SendHexCommand(QStringLiteral("0D01"));
    QVERIFY(line.dialogs.messages().isEmpty());
    // The queue query fails too, so the poll itself fails, yet it still switches reporting back
    // on.
    line.bridge.failures.insert("queue", FT_OTHER_ERROR);
    line.exchange.PollIncoming();
    QVERIFY(line.dialogs.messages().isEmpty()); // the tick itself reports nothing
    QVERIFY(line.transport.reportsErrors());
    line.exchange.SendHexCommand(QStringLiteral("0D01"));
    // Once reporting is on again, the same write failure produces exactly its message.
    QCOMPARE(line.dialogs.messages(), QStringList{"FT_Write - Failed to write..."});
}

void TestExchange::periodicReadOnlyCountsBytes()
{
    // An EEPROM dump is the console's to print; the periodic read never prints one, neither
    // from a whole dump nor from a read that merely starts like one.
    Line line;
    line.bridge.incoming = "abc";
    line.exchange.PollIncoming();
    // The poll logs only the count of bytes it read.
    QCOMPARE(line.log.lines(), QStringList{"num of bytes read: 3"});

    line.log.clear();
    // The dump starts with 0xAB. After it, p & 0xFF cycles through 0..255 sixty-four times, for 1
    // + 16384 = 16385 bytes in all.
    QByteArray dump(1, '\xAB');
    for (int p = 0; p < 16384; ++p)
        dump.append(static_cast<char>(p & 0xFF));
    line.bridge.incoming = dump;
    line.exchange.PollIncoming();
    // Three 0xAB bytes begin the way a dump does, yet they are only counted as well.
    line.bridge.incoming = QByteArray(3, '\xAB');
    line.exchange.PollIncoming();
    QCOMPARE(
        line.log.lines(), (QStringList { "num of bytes read: 16385", "num of bytes read: 3" }));
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
