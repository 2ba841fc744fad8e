// The debug console's pedal tools against the simulated pedal: Read E2P, Erase E2P and the
// hidden raw send.

#include "session/LinkSession.h"
#include "app/TformMain.h"
#include "diagnostics/EepromTools.h"
#include "console/TformPrint.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Wait.h"
#include "support/EditorHarness.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Every control the tests press lives in the console window, so each lookup starts from it.
TformPrint &consoleOf(LinkedEditor &e)
{
    return e.editor.app->console();
}

// Looks up a console child by object name; qFatal stops the whole run on a missing name, so a
// renamed control fails loudly here instead of being dereferenced as null later.
template <typename T> T *control(LinkedEditor &e, const char *name)
{
    T *widget = consoleOf(e).findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

void click(LinkedEditor &e, const char *button)
{
    control<QPushButton>(e, button)->click();
}

// An EEPROM whose bytes differ from their neighbours and from their own offset, so a shifted,
// repeated or stale byte shows.
QByteArray patternedEeprom()
{
    QByteArray eeprom(EepromTools::kEepromBytes, '\0');
    // Each step adds 7, and p / 256 adds one more per 256-byte block, because 7 * 256 wraps to 0
    // and the blocks would otherwise repeat. So offset 0 holds 0x31, offset 1 holds 0x38 and
    // offset 256 holds 0x32.
    for (int p = 0; p < eeprom.size(); ++p)
        eeprom[p] = char((p * 7 + p / 256 + 0x31) & 0xFF);
    return eeprom;
}

// Builds the console's expected dump text: decimal offset, colon, then two upper-case hex digits.
// For example, offset 2 holding 0x3F gives "2: 3F". toUpper only changes the hex part, since the
// offset has no letters.
QStringList dumpLines(const QByteArray &bytes)
{
    QStringList lines;
    for (int p = 0; p < bytes.size(); ++p)
        lines << QStringLiteral("%1: %2")
                     .arg(p)
                     .arg(quint8(bytes.at(p)), 2, 16, QChar(u'0'))
                     .toUpper();
    return lines;
}

// Matches dump lines only, so the request line and the "num of bytes read" counts are left out of
// any tally.
bool isDumpLine(const QString &line)
{
    static const QRegularExpression form(QStringLiteral("^\\d+: [0-9A-F]{2}$"));
    return form.match(line).hasMatch();
}

// Returns an empty array when the pedal has logged no command, which no expected command equals.
QByteArray lastCommand(LinkedEditor &e)
{
    const QList<QByteArray> &log = e.pedal().commandLog();
    return log.isEmpty() ? QByteArray() : log.last();
}

} // namespace

// Each slot is one Qt Test case; a slot ending in _data supplies the rows its namesake runs once
// per row.
class TestConsoleTools : public QObject {
    Q_OBJECT

private slots:
    void readPrintsTheWholeEeprom_data();
    void readPrintsTheWholeEeprom();
    void dumpCutShortSaysHowManyBytesCame_data();
    void dumpCutShortSaysHowManyBytesCame();
    void pedalStreamingDumpsPrintsOnlyOne();
    void eraseAtTheChosenAddress();
    void rawSendTakesOnlyFourAndEightHexDigits_data();
    void rawSendTakesOnlyFourAndEightHexDigits();
    void toolsRefuseWhileAReadWaits();
    void unlinkEndsARead();
    void toolsWithNoPedalLinked_data();
    void toolsWithNoPedalLinked();
};

void TestConsoleTools::readPrintsTheWholeEeprom_data()
{
    QTest::addColumn<bool>("realLine");
    // address is the index chosen in cmbI2Caddr; index 0 is expected to send 0C50... and index 1
    // 0C51....
    QTest::addColumn<int>("address");
    // At once the dump comes in one read; over the real line in many, over about 1.4 s.
    QTest::newRow("one piece, 50") << false << 0;
    QTest::newRow("real line, 51") << true << 1;
}

void TestConsoleTools::readPrintsTheWholeEeprom()
{
    QFETCH(bool, realLine);
    QFETCH(int, address);
    LinkedEditor e;
    // Real-line timing spreads the reply over time, so the timer below can show that the event
    // loop keeps turning during the read.
    if (realLine)
        e.bridge.setTiming(SimulatedBridge::Timing::RealLine);
    e.start();
    e.link();
    QVERIFY(e.settle());
    MessageExchange &exchange = e.editor.app->context().exchange;
    QVERIFY(exchange.isPolling());
    const QByteArray eeprom = patternedEeprom();
    e.pedal().setEeprom(eeprom);
    control<QComboBox>(e, "cmbI2Caddr")->setCurrentIndex(address);

    // The windows stay alive while the dump comes: a timer keeps firing.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    // Only lines logged after this point belong to the read.
    const qsizetype before = e.editor.log().size();
    // The click returns only once the dump is printed, since the log is checked straight after it.
    click(e, "btnReadEEPROM");
    ticker.stop();

    // The request differs only in the byte after 0C, which is taken from the combo's index.
    const QString request
        = address == 0 ? QStringLiteral("0C5000000000") : QStringLiteral("0C5100000000");
    QCOMPARE(lastCommand(e), QByteArray::fromHex(request.toLatin1()));
    // The periodic read took none of the dump's bytes: one count, then every byte in order.
    const QStringList expected
        = QStringList { request, QStringLiteral("num of bytes read: 16385") } + dumpLines(eeprom);
    const QStringList logged = e.editor.log().mid(before);
    // Comparing the sizes first reports a missing or extra line by its count before the long list
    // comparison.
    QCOMPARE(logged.size(), expected.size());
    QCOMPARE(logged, expected);
    // Once the click returns, the periodic read is on again and the exchange is idle.
    QVERIFY(exchange.isPolling());
    QVERIFY(!exchange.isBusy());
    // Ticks are checked only on the real line, because the instant read can end before the 10 ms
    // timer fires. Fifty ticks is 500 ms of turning, well inside the read's length.
    if (realLine)
        QVERIFY2(ticks >= 50, qPrintable(QStringLiteral("%1 ticks in 1.4 s").arg(ticks)));
}

void TestConsoleTools::dumpCutShortSaysHowManyBytesCame_data()
{
    QTest::addColumn<int>("cutAfter");
    QTest::addColumn<bool>("silent");
    // The logged count includes the leading marker byte, so 1000 bytes give 999 dump lines and 1
    // gives none.
    QTest::newRow("1000 bytes") << 1000 << false;
    QTest::newRow("the marker only") << 1 << false;
    // A silent pedal sends nothing; cutAfter is then unused and only the request line is logged.
    QTest::newRow("nothing") << -1 << true;
}

void TestConsoleTools::dumpCutShortSaysHowManyBytesCame()
{
    QFETCH(int, cutAfter);
    QFETCH(bool, silent);
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    // Bytes a longer earlier read left in the receive buffer must not pass for the dump's.
    UsbTransport &transport = e.editor.app->context().transport;
    transport.ReceiveBuffer.fill('\x5A');
    const QByteArray eeprom = patternedEeprom();
    e.pedal().setEeprom(eeprom);
    PedalFaults faults;
    faults.cutReplyAfter = cutAfter;
    faults.silent = silent;
    e.pedal().setFaults(faults);

    const qsizetype before = e.editor.log().size();
    click(e, "btnReadEEPROM");

    // After the request come the count, one dump line per byte past the marker, then the cut-short
    // line giving the count out of the expected 16385.
    QStringList expected { QStringLiteral("0C5000000000") };
    if (!silent) {
        expected << QStringLiteral("num of bytes read: %1").arg(cutAfter)
                 << dumpLines(eeprom.left(cutAfter - 1))
                 << QStringLiteral("EEPROM dump cut short: %1 of 16385 bytes came.").arg(cutAfter);
    }
    QCOMPARE(e.editor.log().mid(before), expected);
    // A cut-short dump still leaves the session's periodic read running.
    QVERIFY(e.editor.app->context().session.isPolling());
}

void TestConsoleTools::pedalStreamingDumpsPrintsOnlyOne()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    const QByteArray eeprom = patternedEeprom();
    e.pedal().setEeprom(eeprom);
    // After the dump the pedal goes on sending 0xAB without end, so every read the periodic
    // read makes starts like a dump.
    PedalFaults faults;
    faults.stream = QByteArray(1, '\xAB');
    e.pedal().setFaults(faults);

    const qsizetype before = e.editor.log().size();
    click(e, "btnReadEEPROM");
    // The streamed count is taken after the dump, so the check below measures only the endless
    // stream.
    const qint64 streamedBefore = e.bridge.streamedBytes();
    Wait::pause(400ms);
    // More than 1000 bytes in 400 ms shows the stream really ran while the periodic reads were
    // made.
    QVERIFY2(e.bridge.streamedBytes() - streamedBefore > 1000, "the pedal did not stream");

    const QStringList logged = e.editor.log().mid(before);
    const QStringList dump
        = QStringList { QStringLiteral("0C5000000000"), QStringLiteral("num of bytes read: 16385") }
        + dumpLines(eeprom);
    QCOMPARE(logged.mid(0, dump.size()), dump);
    // Skips the request, the count and one line per EEPROM byte; what remains is only what the
    // periodic reads printed.
    const QStringList after = logged.mid(2 + EepromTools::kEepromBytes);
    QVERIFY(!after.isEmpty());
    // One count line per periodic read, nothing else: 400 ms hold at most nine 50 ms ticks.
    QVERIFY2(after.size() <= 9, qPrintable(QString::number(after.size())));
    for (const QString &line : after)
        QVERIFY2(line.startsWith(QStringLiteral("num of bytes read: ")), qPrintable(line));
    // Across the whole log only the one dump's lines appear, so no periodic read printed streamed
    // bytes as a dump.
    QCOMPARE(std::count_if(logged.begin(), logged.end(), isDumpLine),
        qsizetype(EepromTools::kEepromBytes));
}

void TestConsoleTools::eraseAtTheChosenAddress()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    e.pedal().setEeprom(patternedEeprom());
    // Index 1 is expected to put 51 into the erase command, as it does for Read E2P.
    control<QComboBox>(e, "cmbI2Caddr")->setCurrentIndex(1);
    // Questions asked before the click are counted first, so only a new one would change the size.
    const int questions = e.editor.dialogs.questions().size();
    click(e, "btnEraseEeprom");

    QCOMPARE(lastCommand(e), QByteArray::fromHex("0B51000000"));
    QCOMPARE(e.editor.log().last(), QStringLiteral("erase message: 0B51000000"));
    // The erase leaves every EEPROM byte at 0xFF.
    QCOMPARE(e.pedal().eeprom(), QByteArray(EepromTools::kEepromBytes, '\xFF'));
    // Unlike Erase Settings, the console's erase asks nothing.
    QCOMPARE(e.editor.dialogs.questions().size(), questions);
}

void TestConsoleTools::rawSendTakesOnlyFourAndEightHexDigits_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QByteArray>("sent"); // empty: refused

    QTest::newRow("the boxes' first texts") << "addr"
                                            << "data" << QByteArray();
    QTest::newRow("short address") << "12"
                                   << "00400000" << QByteArray();
    QTest::newRow("long address") << "00012"
                                  << "0040000" << QByteArray();
    QTest::newRow("short data") << "0012"
                                << "0040000" << QByteArray();
    QTest::newRow("long data") << "0012"
                               << "004000000" << QByteArray();
    QTest::newRow("not hex") << "001G"
                             << "00400000" << QByteArray();
    QTest::newRow("space inside") << "0012"
                                  << "0040 000" << QByteArray();
    QTest::newRow("empty") << ""
                           << "" << QByteArray();
    // A good pair is sent as 01, the four address digits, then the eight data digits. For example,
    // "0012" and "00400000" give the seven bytes 01 00 12 00 40 00 00.
    QTest::newRow("word") << "0012"
                          << "00400000" << QByteArray::fromHex("01001200400000");
    // Lower-case digits are accepted and give the same bytes as upper case, while the log keeps
    // the text as typed.
    QTest::newRow("lower case") << "00ab"
                                << "0000ffff" << QByteArray::fromHex("0100AB0000FFFF");
}

void TestConsoleTools::rawSendTakesOnlyFourAndEightHexDigits()
{
    QFETCH(QString, address);
    QFETCH(QString, data);
    QFETCH(QByteArray, sent);
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    // Cleared so that the command log holds only what this click sends. The received-byte count
    // also catches a refused send that still wrote bytes.
    e.pedal().clearCommandLog();
    const qint64 received = e.pedal().receivedBytes();
    const qsizetype before = e.editor.log().size();

    control<QLineEdit>(e, "edtAddress")->setText(address);
    control<QLineEdit>(e, "edtData")->setText(data);
    click(e, "btnSend");

    if (sent.isEmpty()) {
        QCOMPARE(e.editor.dialogs.messages(), QStringList { EepromTools::kRawSendRefused });
        QCOMPARE(e.pedal().receivedBytes(), received);
        // The would-be command text must not be logged either.
        QVERIFY(!e.editor.log().mid(before).contains(QStringLiteral("01") + address + data));
    } else {
        QVERIFY(e.editor.dialogs.messages().isEmpty());
        QCOMPARE(e.pedal().commandLog(), QList<QByteArray> { sent });
        // The log shows the command as typed, prefixed with 01.
        QCOMPARE(e.editor.log().mid(before), QStringList { QStringLiteral("01") + address + data });
    }
}

void TestConsoleTools::toolsRefuseWhileAReadWaits()
{
    LinkedEditor e;
    // Real-line timing keeps the first read going long enough for the 500 ms timer to land inside
    // it.
    e.bridge.setTiming(SimulatedBridge::Timing::RealLine);
    e.start();
    e.link();
    QVERIFY(e.settle());
    const QByteArray eeprom = patternedEeprom();
    e.pedal().setEeprom(eeprom);
    e.pedal().clearCommandLog();
    // Valid send fields, so the send can only be refused because a read is waiting.
    control<QLineEdit>(e, "edtAddress")->setText(QStringLiteral("0012"));
    control<QLineEdit>(e, "edtData")->setText(QStringLiteral("00400000"));

    // Halfway through the dump the player clicks every tool again.
    bool clicked = false;
    QTimer::singleShot(500ms, [&] {
        click(e, "btnEraseEeprom");
        click(e, "btnSend");
        click(e, "btnReadEEPROM");
        clicked = true;
    });
    const qsizetype before = e.editor.log().size();
    // This click returns only after the dump, so the timer's clicks run from inside it.
    click(e, "btnReadEEPROM");
    // Shows that the timer fired during the read, not after it.
    QVERIFY(clicked);

    const QStringList logged = e.editor.log().mid(before);
    // Each tool logs the busy text with its own caption.
    for (const QString &caption :
        { EepromTools::kEraseCaption, EepromTools::kSendCaption, EepromTools::kReadCaption })
        QVERIFY2(logged.contains(EepromTools::kBusy.arg(caption)), qPrintable(caption));
    // Only the first read's request reached the pedal: no erase, raw send or second read went out.
    QCOMPARE(e.pedal().commandLog(), QList<QByteArray> { QByteArray::fromHex("0C5000000000") });
    QCOMPARE(std::count_if(logged.begin(), logged.end(), isDumpLine),
        qsizetype(EepromTools::kEepromBytes));
    // The dump still ends the log intact, and the EEPROM was not erased.
    QCOMPARE(logged.mid(logged.size() - EepromTools::kEepromBytes), dumpLines(eeprom));
    QCOMPARE(e.pedal().eeprom(), eeprom);
}

void TestConsoleTools::unlinkEndsARead()
{
    LinkedEditor e;
    e.bridge.setTiming(SimulatedBridge::Timing::RealLine);
    e.start();
    e.link();
    QVERIFY(e.settle());
    MessageExchange &exchange = e.editor.app->context().exchange;
    // Earlier dialogs are cleared so only those caused by the unlink count.
    e.editor.dialogs.clear();

    // A third of the way through the dump the player unlinks.
    QTimer::singleShot(500ms, [&] { e.main().menuDisconnect->trigger(); });
    QElapsedTimer clock;
    clock.start();
    // This click returns when the read ends. The real-line dump runs past a second, so the elapsed
    // check below shows the read stopped at the unlink.
    click(e, "btnReadEEPROM");

    // The read ends with the link, says how far the dump came, and leaves the periodic read off
    // and the closed handle alone.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!exchange.isPolling());
    QVERIFY(e.editor.log().last().startsWith(QStringLiteral("EEPROM dump cut short: ")));
    // Waiting 200 ms lets any late timer or reply act; none may raise a dialog or restart the
    // periodic read.
    Wait::pause(200ms);
    QCOMPARE(e.editor.dialogs.messages(), QStringList());
    QVERIFY(!exchange.isPolling());
}

void TestConsoleTools::toolsWithNoPedalLinked_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("linkedBefore");
    QTest::addColumn<QString>("message"); // empty: the same as Read E2P's
    // Read E2P's request fails at the bridge, which says so.
    QTest::newRow("Read E2P, never linked")
        << "btnReadEEPROM"
        << "0C5000000000" << false << "FT_Purge RX - Invalid handle...";
    // Erase rows expect the not-written text as the dialog, both before any link and after Unlink.
    QTest::newRow("Erase E2P, never linked") << "btnEraseEeprom"
                                             << "0B50000000" << false << "";
    QTest::newRow("Erase E2P after Unlink") << "btnEraseEeprom"
                                            << "0B50000000" << true << "";
}

void TestConsoleTools::toolsWithNoPedalLinked()
{
    QFETCH(QString, button);
    QFETCH(QString, command);
    QFETCH(bool, linkedBefore);
    QFETCH(QString, message);
    LinkedEditor e;
    e.start();
    const QByteArray eeprom = patternedEeprom();
    e.pedal().setEeprom(eeprom);
    // Links and then unlinks, so the tools meet a closed link rather than one never opened.
    if (linkedBefore) {
        e.link();
        QVERIFY(e.settle());
        e.main().menuDisconnect->trigger();
    }
    // Cleared after the setup so only the click's messages, commands and bytes are checked.
    e.editor.dialogs.clear();
    e.pedal().clearCommandLog();
    const qint64 received = e.pedal().receivedBytes();
    const qsizetype before = e.editor.log().size();
    click(e, qPrintable(button));

    // Nothing reaches the pedal, and the log says so rather than that the command went out.
    QCOMPARE(e.pedal().receivedBytes(), received);
    QCOMPARE(e.pedal().eeprom(), eeprom);
    const QStringList logged = e.editor.log().mid(before);
    // On failure the whole new log is printed, joined with |.
    QVERIFY2(logged.contains(EepromTools::kNotWritten.arg(command)), qPrintable(logged.join('|')));
    QVERIFY(!logged.contains(QStringLiteral("erase message: ") + command));
    // And the player is told.
    QCOMPARE(e.editor.dialogs.messages(),
        QStringList { message.isEmpty() ? EepromTools::kNotWritten.arg(command) : message });
}

// QTEST_MAIN supplies main(), and the .moc include below carries the meta-object code for the
// Q_OBJECT class in this file.
QTEST_MAIN(TestConsoleTools)
#include "tst_console_tools.moc"
