// The editor, through its real windows, against a simulated pedal that pauses, talks
// unprompted, streams without end, answers late or vanishes, while the player clicks and
// questions stay open. Every byte the pedal stores is checked.
#include "session/LinkSession.h"
#include "algorithms/AlgorithmUpload.h"
#include "editor/EditorState.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "fx/DialMapping.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "fxwindow/TformFXsettings.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "looks/RotaryDial.h"
#include "platform/Wait.h"
#include "support/EditorHarness.h"
#include "support/ForwardingBridge.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

using Words = std::array<quint32, SimulatedPedal::kParameterCount>;

Words wordsOf(const SimulatedPedal &pedal)
{
    Words words {};
    for (int k = 0; k < SimulatedPedal::kParameterCount; ++k)
        words[std::size_t(k)] = pedal.parameterWord(k);
    return words;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Status words of the dials that the pedal reports as step indices.
constexpr int kLowPass = 5, kHighPass = 6, kRange = 9;

const QString kLineLost
    = QStringLiteral("The pedal is no longer connected. Check the USB cable, then use Scan.");

} // namespace

Q_DECLARE_METATYPE(Words)

class TestPedalFaults : public QObject {
    Q_OBJECT

private slots:
    void confirmedCommandSurvivesAnOpenQuestion();
    void unlinkWhileAQuestionIsOpenSendsNothing();
    void linkLeavesThePedalsWords_data();
    void linkLeavesThePedalsWords();
    void everyStepComesBack();
    void requestCannotStartInsideAnother();
    void replyPausingAfterALineEnd_data();
    void replyPausingAfterALineEnd();
    void wordsSentUnpromptedAreNotAReply();
    void wordsAroundTheReplyAreNotTakenForIt_data();
    void wordsAroundTheReplyAreNotTakenForIt();
    void lateReplyIsNotTakenByTheNextRequest();
    void endlessStreamEndsTheRead_data();
    void endlessStreamEndsTheRead();
    void unlinkSendsTheTurnedDialFirst();
    void unlinkDuringAWaitEndsItQuietly();
    void vanishedPedalGivesOneMessage_data();
    void vanishedPedalGivesOneMessage();
    void pulledCableWhileIdleIsNoticed();
    void pulledCableMidOperation_data();
    void pulledCableMidOperation();
};

void TestPedalFaults::confirmedCommandSurvivesAnOpenQuestion()
{
    LinkedEditor e;
    QVERIFY(e.startLinked());
    const QByteArray eeprom = e.pedal().eeprom();

    // A dial turned just before Assign: its message waits for the throttle, which fires while
    // the question is open, as it does under a real message box.
    e.editor.dialogs.setOpenTime(150ms);
    e.fx().cmbAssignCtrlUNO->setCurrentIndex(3); // Wave Clip
    e.fx().dialDry->setAngle(0);
    e.main().btnAssign->click();
    QVERIFY(e.settle());

    QCOMPARE(e.editor.dialogs.questions(), QStringList { "Upload Assignments?" });
    // The dial's word once, then exactly the assignment the player confirmed.
    QCOMPARE(e.pedal().commandLog(),
        (QList<QByteArray> { hex("010027006A8000"), hex("04010000000000C6FFFFFFFFFFFFFFFF") }));
    QCOMPARE(e.pedal().assignedAddress(0), quint16(0x00C6));
    // Nothing else reached the pedal's memory.
    QByteArray expected = eeprom;
    expected.replace(SimulatedPedal::kEeAssignedFlags, 15, hex("010000000000C6FFFFFFFFFFFFFFFF"));
    QCOMPARE(e.pedal().eeprom(), expected);
}

void TestPedalFaults::unlinkWhileAQuestionIsOpenSendsNothing()
{
    for (QPushButton *(*button)(LinkedEditor &) :
        { +[](LinkedEditor &e) { return e.main().btnAssign; },
            +[](LinkedEditor &e) { return e.main().btnSaveParameters; },
            +[](LinkedEditor &e) { return e.main().btnSetTuning; } }) {
        LinkedEditor e;
        QVERIFY(e.startLinked());
        e.editor.dialogs.setOpenTime(150ms);
        // The player unlinks from the main window while the question waits for an answer.
        QTimer::singleShot(50, e.main().menuDisconnect, &QAction::trigger);
        button(e)->click();
        QCOMPARE(e.editor.dialogs.questions().size(), 1);
        QVERIFY2(e.editor.dialogs.messages().isEmpty(),
            qPrintable(e.editor.dialogs.messages().join('|')));
        QVERIFY(e.pedal().commandLog().isEmpty());
        QVERIFY(!e.editor.app->context().session.isLinked());
    }
}

void TestPedalFaults::linkLeavesThePedalsWords_data()
{
    QTest::addColumn<Words>("words");
    // Status word order: Dry, Sub Mix, -1 Oct, -2 Oct, Wave, Low Pass, High Pass, 1st Harmonic,
    // Split, Range, Input Level, Pitch, Wave Clip, Dominant, High Cut, Dry HPF, Limit, Gate,
    // Gate Threshold.
    QTest::newRow("minimum") << Words { 0, 0, 0, 0, 0x600000, 0, 0, 0, 0, 0, 0, 0x200000, 0, 0, 0,
        0, 0, 0, 0 };
    QTest::newRow("maximum") << Words { 0x7FE000, 0x7FE000, 0x7FE000, 0x7FE000, 0x400000, 24, 16,
        0x7FE000, 1, 22, 0x7FE000, 0x800000, 0x7FE000, 1, 1, 0x7FE000, 1, 1, 0x7FE000 };
    QTest::newRow("middle") << Words { 0x400000, 0x400000, 0x400000, 0x400000, 0x400000, 12, 8,
        0x400000, 1, 11, 0x400000, 0x400000, 0x400000, 0, 1, 0x400000, 0, 1, 0x400000 };
    // Words whose level no whole-degree angle gives: the dial shows the nearest angle, and a
    // word recomputed from it would differ (0x000A0000 is level 80, read back as 76).
    QTest::newRow("between dial positions")
        << Words { 0x000A0000, 0x000E0000, 0x00072000, 0x00072345, 0x400000, 3, 5, 0x0018E000, 0, 7,
               0x000A0000, 0x455558, 0x0FFFFFFF, 0, 0, 0x7FFFFF, 0, 0, 0x000E0000 };
    QTest::newRow("words out of any dial's range")
        << Words { 0x80000000, 0xFFFFFFFF, 0x00001FFF, 0x00800000, 0x12345678, 25, 99, 7, 5, 200,
               0x00FFE000, 0x455550, 0xC0DE0000, 2, 7, 0x00002000, 9, 3, 0x00800001 };
}

void TestPedalFaults::linkLeavesThePedalsWords()
{
    QFETCH(Words, words);
    LinkedEditor e;
    for (int k = 0; k < SimulatedPedal::kParameterCount; ++k)
        e.pedal().setParameterWord(k, words[std::size_t(k)]);
    e.start();
    e.link();
    QVERIFY(e.settle());
    QVERIFY(e.fx().isVisible());
    QVERIFY(e.editor.dialogs.messages().isEmpty());
    QCOMPARE(wordsOf(e.pedal()), words);
    // The window's records keep what the pedal reported.
    for (int k = 0; k < SimulatedPedal::kParameterCount; ++k)
        QCOMPARE(e.editor.app->context().parameters.value(k), words[std::size_t(k)]);
}

void TestPedalFaults::everyStepComesBack()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    const struct {
        int word;
        quint32 steps;
        RotaryDial *dial;
    } stepped[] = { { kLowPass, DialMapping::kLowPassSteps, e.fx().dialLowPass },
        { kHighPass, DialMapping::kHighPassSteps, e.fx().dialHighPass },
        { kRange, DialMapping::kRangeSteps, e.fx().dialRange } };
    for (quint32 step = 0; step <= 24; ++step) {
        // Each dial turned to the angle the editor shows for the step (one at a time: the
        // throttle sends only the newest dial message)...
        for (const auto &p : stepped) {
            if (step <= p.steps)
                p.dial->setAngle(DialMapping::ValueToDialAngle(step, p.steps));
            QVERIFY(e.settle());
        }
        for (const auto &p : stepped) {
            if (step <= p.steps)
                QCOMPARE(e.pedal().parameterWord(p.word), step);
        }
        // ...and read back by Request to the same step and angle.
        e.main().btnRequest->click();
        QVERIFY(e.editor.dialogs.messages().isEmpty());
        for (const auto &p : stepped) {
            if (step <= p.steps) {
                QCOMPARE(e.editor.app->context().parameters.value(p.word), step);
                QCOMPARE(p.dial->angle(), DialMapping::ValueToDialAngle(step, p.steps));
            }
        }
    }
}

void TestPedalFaults::requestCannotStartInsideAnother()
{
    LinkedEditor e;
    e.start();
    // Link enables Request before its own status request; a click in the request's pause
    // must not send a second one.
    int clicks = 0;
    QTimer click;
    click.setInterval(60);
    QObject::connect(&click, &QTimer::timeout, [&] {
        if (e.main().btnRequest->isEnabled()) {
            e.main().btnRequest->click();
            ++clicks;
        }
    });
    click.start();
    e.link();
    click.stop();
    QVERIFY(clicks > 0);
    QVERIFY2(
        e.editor.dialogs.messages().isEmpty(), qPrintable(e.editor.dialogs.messages().join('|')));
    QCOMPARE(e.pedal().commandLog().count(hex("0200")), 1);
    QVERIFY(e.fx().isVisible());
    QCOMPARE(e.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
    QVERIFY(!e.editor.app->context().state.LoadingFromDevice);
}

void TestPedalFaults::replyPausingAfterALineEnd_data()
{
    QTest::addColumn<int>("pauseMs");
    // The request reads after a 200 ms pause; these pauses outlast it, well inside the 2 s limit.
    QTest::newRow("250 ms") << 250;
    QTest::newRow("400 ms") << 400;
    QTest::newRow("1 s") << 1000;
}

void TestPedalFaults::replyPausingAfterALineEnd()
{
    QFETCH(int, pauseMs);
    LinkedEditor e;
    e.pedal().setParameterWord(0, 0x7FE000);
    PedalFaults faults;
    faults.pauseAfterValue = 8; // after the ninth number's CR
    faults.pauseMs = pauseMs;
    e.pedal().setFaults(faults);
    e.start();
    e.link();
    QVERIFY2(
        e.editor.dialogs.messages().isEmpty(), qPrintable(e.editor.dialogs.messages().join('|')));
    QCOMPARE(e.editor.app->context().exchange.received_bytes_array.size(), 102);
    QCOMPARE(e.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
    QCOMPARE(e.editor.app->context().parameters.value(0), 0x7FE000u);
    // Nothing of the reply stays behind to be taken by the next request.
    e.pedal().setFaults({});
    e.main().btnRequest->click();
    QVERIFY(e.editor.dialogs.messages().isEmpty());
    QCOMPARE(e.editor.app->context().exchange.received_bytes_array.size(), 102);
    QCOMPARE(e.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
}

void TestPedalFaults::wordsSentUnpromptedAreNotAReply()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    e.main().menuDisconnect->trigger();
    e.pedal().say("5\r\n");
    e.link();
    QVERIFY2(
        e.editor.dialogs.messages().isEmpty(), qPrintable(e.editor.dialogs.messages().join('|')));
    QCOMPARE(e.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
    QVERIFY(e.fx().isVisible());
}

void TestPedalFaults::wordsAroundTheReplyAreNotTakenForIt_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // The pedal was talking when the request came: its words reach the editor first.
    QTest::newRow("forty words before") << 40 << 0;
    QTest::newRow("one word before") << 1 << 0;
    // It goes on talking once the reply is out.
    QTest::newRow("a stream after") << 0 << -1;
}

void TestPedalFaults::wordsAroundTheReplyAreNotTakenForIt()
{
    QFETCH(int, before);
    QFETCH(int, after);
    LinkedEditor e;
    ForwardingBridge talking(e.bridge);
    e.editor.start({ &talking });
    e.link();
    QVERIFY(e.settle());
    e.editor.dialogs.clear();
    talking.beforeWrite = [&](const QByteArray &bytes) {
        if (bytes == hex("0200") && before > 0)
            e.pedal().say(QByteArray("5\r\n").repeated(before));
    };
    if (after < 0) {
        PedalFaults faults;
        faults.stream = "5\r\n";
        e.pedal().setFaults(faults);
    }
    e.main().btnRequest->click();
    // Never "5" as the firmware (and an upgrade demanded): the request is refused whole.
    QCOMPARE(e.editor.dialogs.messages(), QStringList { MessageExchange::kReplyOverflow });
    QCOMPARE(e.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
}

void TestPedalFaults::lateReplyIsNotTakenByTheNextRequest()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    e.editor.dialogs.clear();

    PedalFaults late;
    late.replyDelayMs = 2500; // after the editor has given up
    e.pedal().setFaults(late);
    e.main().btnRequest->click();
    QCOMPARE(e.editor.dialogs.messages(),
        QStringList { "The pedal did not answer the status request. Check that it is powered "
                      "and connected, then choose Request again." });
    // The late reply arrives; then the pedal's sound changes and it answers promptly again.
    Wait::pause(600ms);
    e.pedal().setFaults({});
    e.pedal().setParameterWord(0, 0x123456);
    e.editor.dialogs.clear();
    e.main().btnRequest->click();
    QVERIFY(e.editor.dialogs.messages().isEmpty());
    QCOMPARE(e.editor.app->context().parameters.value(0), 0x123456u);
}

void TestPedalFaults::endlessStreamEndsTheRead_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("message");
    // Slow enough never to fill a reply: only the time limit ends the read.
    QTest::newRow("slow digits") << QByteArray("5") << 100
                                 << "The pedal's status reply was incomplete (0 of 102 values), so "
                                    "nothing was taken from it. Choose Request to ask again.";
    // At the line's pace: more than any reply holds, long before the limit.
    QTest::newRow("digits at line speed")
        << QByteArray("12345") << 0
        << "The pedal sent far more than a status reply holds, so nothing was taken from it. "
           "Choose Request to ask again.";
}

void TestPedalFaults::endlessStreamEndsTheRead()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, rate);
    QFETCH(QString, message);
    LinkedEditor e;
    PedalFaults faults;
    faults.silent = true;
    faults.stream = stream;
    faults.streamBytesPerSecond = rate;
    e.pedal().setFaults(faults);
    e.start();
    e.link();
    QCOMPARE(e.editor.dialogs.messages(), QStringList { message });
    // The read ended near its limit, not when the pedal stopped (it never does).
    const qint64 limitBytes = rate > 0 ? 3 * rate : MessageExchange::kMaxReplyBytes + 2000;
    QVERIFY2(e.bridge.streamedBytes() < limitBytes,
        qPrintable(QString::number(e.bridge.streamedBytes())));
    QCOMPARE(e.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware:"));
}

void TestPedalFaults::unlinkSendsTheTurnedDialFirst()
{
    LinkedEditor e;
    QVERIFY(e.startLinked());
    e.fx().dialDry->setAngle(0); // level 852
    e.main().menuDisconnect->trigger();
    QVERIFY(e.editor.dialogs.messages().isEmpty());
    QCOMPARE(e.pedal().commandLog(), QList<QByteArray> { hex("010027006A8000") });
    QCOMPARE(e.pedal().parameterWord(0), 0x6A8000u);
    QVERIFY(!e.editor.app->context().writer.hasPendingDial());
    QVERIFY(!e.bridge.isOpen());
}

void TestPedalFaults::unlinkDuringAWaitEndsItQuietly()
{
    LinkedEditor e;
    PedalFaults silent;
    silent.silent = true;
    e.pedal().setFaults(silent);
    e.start();
    QTimer::singleShot(500, e.main().menuDisconnect, &QAction::trigger); // inside the 2 s wait
    e.link();
    QVERIFY2(
        e.editor.dialogs.messages().isEmpty(), qPrintable(e.editor.dialogs.messages().join('|')));
    QVERIFY(!e.editor.app->context().session.isLinked());
    QVERIFY(!e.bridge.isOpen());
    QVERIFY(e.main().menuConnect->isEnabled());
    QVERIFY(!e.editor.app->context().exchange.isBusy());
}

void TestPedalFaults::vanishedPedalGivesOneMessage_data()
{
    QTest::addColumn<bool>("reportErrors");
    QTest::addColumn<QString>("message");
    QTest::newRow("errors reported") << true << "FT_Purge RX - General IO error...\n\n" + kLineLost;
    QTest::newRow("errors not reported") << false << kLineLost;
}

void TestPedalFaults::vanishedPedalGivesOneMessage()
{
    QFETCH(bool, reportErrors);
    QFETCH(QString, message);
    LinkedEditor e;
    QVERIFY(e.startLinked());
    e.editor.dialogs.clear();

    e.editor.app->context().session.setReportErrors(reportErrors);
    e.bridge.unplug();
    e.main().btnRequest->click();
    Wait::pause(100ms);
    QCOMPARE(e.editor.dialogs.messages(), QStringList { message });
    // The link is let go, so the advice can be followed: Scan and Link are there again.
    QVERIFY(!e.editor.app->context().session.isLinked());
    QVERIFY(e.main().menuScan->isEnabled());
    QVERIFY(!e.main().menuDisconnect->isEnabled());
    QVERIFY(!e.main().btnRequest->isEnabled());
    QVERIFY(!e.fx().dialDry->isEnabled());

    // Plugged in again: Scan finds it and Link works.
    e.bridge.plugIn();
    e.editor.dialogs.clear();
    e.main().menuScan->trigger();
    QVERIFY(e.editor.app->context().session.isLinked());
    QVERIFY2(
        e.editor.dialogs.messages().isEmpty(), qPrintable(e.editor.dialogs.messages().join('|')));
    QCOMPARE(e.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
}

void TestPedalFaults::pulledCableWhileIdleIsNoticed()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    e.editor.dialogs.clear();
    e.bridge.unplug();
    // The periodic read finds the line gone.
    QVERIFY(Wait::until([&] { return !e.editor.app->context().session.isLinked(); }, 2s));
    QCOMPARE(e.editor.dialogs.messages(), QStringList { kLineLost });
    e.fx().dialDry->setAngle(10);
    Wait::pause(200ms);
    QCOMPARE(e.editor.dialogs.messages().size(), 1);
}

void TestPedalFaults::pulledCableMidOperation_data()
{
    QTest::addColumn<bool>("upload"); // Upload Selected; otherwise the console's Read E2P
    QTest::addColumn<int>("pullAfterMs");
    QTest::addColumn<QString>("message");
    // The dump takes about 1.4 s at the line's pace; its reads fail as quietly as the periodic
    // read's. The image takes about 0.4 s and its reply comes after it; the upload reports
    // every failed call.
    QTest::newRow("Read E2P") << false << 500 << kLineLost;
    QTest::newRow("Upload Selected")
        << true << 150 << "FT_GetQueueStatus - General IO error...\n\n" + kLineLost;
}

void TestPedalFaults::pulledCableMidOperation()
{
    QFETCH(bool, upload);
    QFETCH(int, pullAfterMs);
    QFETCH(QString, message);
    LinkedEditor e;
    e.bridge.setTiming(SimulatedBridge::Timing::RealLine);
    QVERIFY(e.startLinked());
    e.editor.dialogs.clear();
    // Its message box runs an event loop while it is open, as a real one does.
    e.editor.dialogs.setOpenTime(100ms);
    QPushButton *readEeprom
        = e.editor.app->console().findChild<QPushButton *>(QStringLiteral("btnReadEEPROM"));
    QVERIFY(readEeprom);
    const auto run = [&] { upload ? e.main().btnUpload->click() : readEeprom->click(); };

    QTimer::singleShot(pullAfterMs, [&] { e.bridge.unplug(); });
    run();
    QVERIFY(!e.bridge.isPlugged());
    Wait::pause(200ms);
    // As when the cable is pulled while the editor is idle: one message, and the link let go.
    QCOMPARE(e.editor.dialogs.messages(), QStringList { message });
    QVERIFY(!e.editor.app->context().session.isLinked());
    QVERIFY(!e.main().lblDeviceName->text().contains(QStringLiteral("linked")));
    QVERIFY(e.main().menuScan->isEnabled());
    QVERIFY(!e.main().menuDisconnect->isEnabled());
    QVERIFY(!e.main().btnUpload->isEnabled());
    QVERIFY(!e.editor.app->context().session.isPolling());
    if (upload)
        QCOMPARE(e.main().lblStatus->text(), AlgorithmUpload::kUploadFailed);
    else
        QVERIFY(e.editor.log().last().startsWith(QStringLiteral("EEPROM dump cut short: ")));

    // Plugged in again, Scan links it and the same operation runs to its end.
    e.bridge.plugIn();
    e.editor.dialogs.clear();
    e.main().menuScan->trigger();
    QVERIFY(e.editor.app->context().session.isLinked());
    QVERIFY(e.main().lblDeviceName->text().endsWith(QStringLiteral(" linked")));
    QVERIFY(e.settle());
    const qsizetype before = e.editor.log().size();
    run();
    QVERIFY2(
        e.editor.dialogs.messages().isEmpty(), qPrintable(e.editor.dialogs.messages().join('|')));
    if (upload)
        QCOMPARE(e.main().lblStatus->text(), QStringLiteral("Upload complete"));
    else
        QVERIFY(e.editor.log().mid(before).contains(QStringLiteral("num of bytes read: 16385")));
    QVERIFY(e.editor.app->context().session.isLinked());
}

QTEST_MAIN(TestPedalFaults)
#include "tst_pedal_faults.moc"
