/*
 * Drives the pedal editor through EditorHarness against simulated, fake and pseudo-terminal serial
 * bridges, and checks what Link, Unlink and Scan do to the session, the menus, the labels, the
 * dialogs and the log. Each slot builds its own harness and bridges, passes the bridge list to
 * start, then triggers menu actions and inspects the outcome; each _data slot feeds rows to the
 * slot of the same name. Pseudo-terminals opened by Terminal serve as serial ports, so tests can
 * read back the exact bytes the editor wrote, refuse access, hold a port busy or flood it. Two
 * tests need an external pedal program and skip themselves when BRUMO_PEDAL_SIM is unset.
 */
#include "session/LinkSession.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/StatusRequest.h"
#include "link/UsbTransport.h"
#include "link/bridges/SerialPortBridge.h"
#include "link/bridges/SimulatedBridge.h"
#include "support/EditorHarness.h"
#include "support/FakeBridge.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// QtTest runs every private slot as a test case, in declaration order, each against a fresh
// EditorHarness built inside the slot, so no state carries over between cases.
class TestLinking : public QObject
{
    Q_OBJECT

private slots:
    void linkReadsThePedal();
    void linkUnlinkLinkKeepsTheBlanks();
    void unlinkThatFailsChangesNothing();
    void scanAsksForEachBridge();
    void scanAnsweredNoEnablesLink();
    void scanWithoutBridges();
    // QtTest calls each _data slot first and then runs its partner once per newRow, with QFETCH
    // reading that row's columns by name.
    void statusFailures_data();
    void statusFailures();
    void openFailureIsNotTakenForAStatus_data();
    void openFailureIsNotTakenForAStatus();
    void bootloaderCheck_data();
    void bootloaderCheck();
    void serialPortAgainstPedalProgram();
    void pedalProgramEndingIsNoticed();
    void portOpensExactlyThePortListed_data();
    void portOpensExactlyThePortListed();
    void missingPortIsReportedOnceAndNotListed();
    void vanishedPortIsNotOffered();
    void messagesGoToTheConsoleToo();
    void refusedAccessAdviceFitsTheSystem();
    void refusedOpenIsExplained_data();
    void refusedOpenIsExplained();
    void busyPortIsToldFromRefusedAccess_data();
    void busyPortIsToldFromRefusedAccess();
    void floodNobodyReadsKeepsMemoryFlat();
    void purgeKeepsWhatWasWritten();
    void latencyTimerIsShortWhileLinked();
    void ftdiLatencyTimerIsSetAndPutBack_data();
    void ftdiLatencyTimerIsSetAndPutBack();
};

namespace {

// A pseudo-terminal of the test's own: the editor opens its far end as a serial port, the test
// reads what the editor wrote from the near end.
struct Terminal {
    // Stays -1 when posix_openpt fails; the destructor and received() rely on that sentinel.
    int master = -1;
    QString path;

    Terminal()
    {
        // O_NONBLOCK makes reads on the master return at once when nothing is queued, which is
        // what lets received() drain without hanging the test.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // Any failing step leaves path empty, so tests check path before linking a file to it or
        // opening it.
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
    // Drains whatever the editor has written so far: read returns -1 once the queue is empty,
    // ending the loop. Each call returns only bytes that arrived since the previous call, so one
    // terminal can be checked again after a second action.
    QByteArray received() const
    {
        QByteArray bytes;
        char buffer[256];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }
};

// A bridge that explains its failures the way the serial ports do.
class ExplainingBridge : public FakeBridge {
public:
    QString hint;
    // Returns the hint field as is, so an empty hint means the bridge offers no explanation.
    QString lastFailureHint() const override { return hint; }
};

} // namespace

// The head of every Link: open, configure, then the status request's logs.
static QStringList linkLines(const QStringList &log)
{
    // Takes the first three log entries (fewer if the log is shorter); callers using at(2) rely on
    // Link having logged at least three.
    return log.mid(0, 3);
}

void TestLinking::linkReadsThePedal()
{
    EditorHarness editor;
    SimulatedBridge bridge;
    editor.start({&bridge});
    TformMain &main = editor.main();
    // Before Link, start-up has already picked the simulated device and shown its name and serial
    // number.
    QCOMPARE(main.lblDeviceName->text(), QStringLiteral("Brumo MK3 (simulated)"));
    QCOMPARE(main.menuSerialNumber->text(), QStringLiteral("Device Serial: SIMBRUMO0001"));

    // Link opens the bridge, configures the line and sends the status request; the checks below
    // follow that order in the log.
    main.menuConnect->trigger();
    QCOMPARE(main.lblDeviceName->text(), QStringLiteral("Brumo MK3 (simulated) linked"));
    const QStringList lines = linkLines(editor.log());
    QCOMPARE(lines.at(0), QStringLiteral("serial number: SIMBRUMO0001"));
    // The handle value varies between runs, so only its form is checked: 0x followed by eight
    // upper-case hex digits.
    QVERIFY(QRegularExpression(QStringLiteral("^FT_HANDLE: 0x[0-9A-F]{8}$")).match(lines.at(1)).hasMatch());
    QCOMPARE(lines.at(2), QStringLiteral("baud rate = 115200"));
    QVERIFY(editor.log().contains(QStringLiteral("Firmware Version: 12")));
    QVERIFY(editor.log().contains(QStringLiteral("Algorithm version: 0013")));
    QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
    QCOMPARE(main.lblAlgorithmVersion->text(), QStringLiteral("Device Algorithm: 0013"));

    QVERIFY(editor.app->context().session.isLinked());
    // While linked, Scan, Link and firmware-upgrade mode are locked and Unlink and Erase are open;
    // the unlink test checks the reverse.
    QVERIFY(!main.menuScan->isEnabled());
    QVERIFY(!main.menuConnect->isEnabled());
    QVERIFY(main.menuDisconnect->isEnabled());
    QVERIFY(main.menuEraseSettings->isEnabled());
    QVERIFY(!main.chkFirmwareUpgradeMode->isEnabled());
    QVERIFY(bridge.isOpen());
    QCOMPARE(bridge.lineSettings().parity, quint8(0));
    // The status request is the first thing the pedal hears.
    QCOMPARE(bridge.pedal().commandLog().value(0), QByteArray("\x02\x00", 2));
    // A successful link shows no message dialog at all.
    QVERIFY(editor.dialogs.messages().isEmpty());
}

void TestLinking::linkUnlinkLinkKeepsTheBlanks()
{
    EditorHarness editor;
    SimulatedBridge bridge;
    editor.start({&bridge});
    TformMain &main = editor.main();
    main.menuConnect->trigger();
    main.menuDisconnect->trigger();
    // Unlink drops the word linked but keeps the space before it: the name becomes "Brumo MK3
    // (simulated) ".
    QCOMPARE(main.lblDeviceName->text(), QStringLiteral("Brumo MK3 (simulated) "));
    QVERIFY(!bridge.isOpen());
    QVERIFY(!editor.app->context().session.isLinked());
    QVERIFY(!editor.app->context().session.isPolling());
    QVERIFY(main.menuScan->isEnabled());
    QVERIFY(main.menuConnect->isEnabled());
    QVERIFY(!main.menuDisconnect->isEnabled());
    QVERIFY(!main.btnRequest->isEnabled());
    QVERIFY(!main.menuEraseSettings->isEnabled());
    QVERIFY(main.menuBypassStatus->menuAction()->isEnabled()); // Unlink leaves it alone
    main.menuConnect->trigger();
    // Linking again appends " linked" to that text, so the label ends up with two spaces; the test
    // pins this exact spacing.
    QCOMPARE(main.lblDeviceName->text(), QStringLiteral("Brumo MK3 (simulated)  linked"));
}

void TestLinking::unlinkThatFailsChangesNothing()
{
    EditorHarness editor;
    FakeBridge bridge;
    bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
    // Every write empties the incoming buffer, so the status request never gets an answer; the
    // link still forms, and the default Yes covers any question asked on the way.
    bridge.onWrite = [&](const QByteArray &) { bridge.incoming = QByteArray(); };
    editor.start({&bridge});
    editor.dialogs.setDefaultAnswer(Dialogs::Answer::Yes);
    editor.main().menuConnect->trigger();
    // Clearing here keeps the messages from linking out of the comparison below, which must see
    // only the close failure.
    editor.dialogs.clear();
    // From here on the bridge's close reports FT_IO_ERROR.
    bridge.failures.insert("close", FT_IO_ERROR);
    editor.main().menuDisconnect->trigger();
    QCOMPARE(editor.dialogs.messages(), QStringList{"FT_Close - General IO error..."});
    // A failed close leaves the session linked, the label unchanged and Unlink enabled, so the
    // user can try again.
    QVERIFY(editor.app->context().session.isLinked());
    QVERIFY(editor.main().lblDeviceName->text().endsWith(QStringLiteral(" linked")));
    QVERIFY(editor.main().menuDisconnect->isEnabled());
}

void TestLinking::scanAsksForEachBridge()
{
    EditorHarness editor;
    FakeBridge first;
    first.devices.append(FakeBridge::Device{"FTAAA1", "First pedal"});
    SimulatedBridge second;
    editor.start({&first, &second});
    // One Yes per device found: the questions come one device at a time, in bridge order.
    editor.dialogs.queueAnswer(Dialogs::Answer::Yes);
    editor.dialogs.queueAnswer(Dialogs::Answer::Yes);
    editor.main().menuScan->trigger();
    QCOMPARE(editor.dialogs.questions(),
             (QStringList{"First pedal found, link the device now?",
                          "Brumo MK3 (simulated) found, link the device now?"}));
    const QStringList log = editor.log();
    // The count covers both bridges (one device each), so it is taken over the whole bridge list.
    QCOMPARE(log.at(0), QStringLiteral("FT device count: 2"));
    QCOMPARE(log.at(1), QStringLiteral("FT_Device_String: FTAAA1"));
    QCOMPARE(log.at(2), QStringLiteral("serial number: FTAAA1"));
    QVERIFY(log.contains(QStringLiteral("FT_Device_String: SIMBRUMO0001")));
    QVERIFY(log.contains(QStringLiteral("serial number: SIMBRUMO0001")));
    // Linking the second closed the first.
    QVERIFY(!first.isOpen);
    // Only the device linked last stays open.
    QVERIFY(second.isOpen());
    QVERIFY(editor.app->context().session.isLinked());
    QVERIFY(editor.main().lblDeviceName->text().endsWith(QStringLiteral(" linked")));
    // Linking twice in one scan must not add the suffix twice.
    QVERIFY(!editor.main().lblDeviceName->text().contains(QStringLiteral("linked linked")));
    // The first pedal never answered; its silence was reported, not decoded.
    QVERIFY(editor.dialogs.messages().contains(
        "The pedal did not answer the status request. Check that it is powered and connected, "
        "then choose Request again."));
}

void TestLinking::scanAnsweredNoEnablesLink()
{
    EditorHarness editor;
    FakeBridge none;
    editor.start({&none});
    // With no device at start-up there is nothing to link, so Link starts disabled.
    QVERIFY(!editor.main().menuConnect->isEnabled());
    none.devices.append(FakeBridge::Device{"A1", "Pedal"});
    editor.dialogs.queueAnswer(Dialogs::Answer::No);
    editor.main().menuScan->trigger();
    // Answering No still selects the found device: its name is shown and Link becomes usable, but
    // nothing is opened.
    QVERIFY(editor.main().menuConnect->isEnabled());
    QCOMPARE(editor.main().lblDeviceName->text(), QStringLiteral("Pedal"));
    QVERIFY(!none.isOpen);
}

void TestLinking::scanWithoutBridges()
{
    EditorHarness editor;
    FakeBridge bridge;
    bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
    editor.start({&bridge});
    // The device is there at start-up but gone by the time Scan runs.
    bridge.devices.clear();
    editor.main().menuScan->trigger();
    QCOMPARE(editor.dialogs.messages(), QStringList{"No device found"});
    QCOMPARE(editor.main().lblDeviceName->text(), QStringLiteral("No device found"));
    QVERIFY(editor.main().menuConnect->isEnabled()); // keeps its state
    // The whole log holds just these two lines, so nothing else is logged around this failed scan.
    QCOMPARE(editor.log(), (QStringList { "FT device count: 0", "No device found" }));
}

void TestLinking::statusFailures_data()
{
    // Fault 0 silences the pedal, 1 cuts its reply short, 2 makes it leave the bus; statusFailures
    // maps these numbers to PedalFaults.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("silent pedal")
        << 0 << "The pedal did not answer the status request. Check that it is powered and "
                "connected, then choose Request again.";
    QTest::newRow("reply cut short")
        << 1 << "The pedal's status reply was incomplete (31 of 102 values), so nothing was "
                "taken from it. Choose Request to ask again.";
    QTest::newRow("pedal drops off the bus")
        << 2 << "FT_GetQueueStatus - General IO error...\n\nThe pedal is no longer connected. "
                "Check the USB cable, then use Scan.";
}

void TestLinking::statusFailures()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    EditorHarness editor;
    SimulatedBridge bridge;
    PedalFaults faults;
    if (fault == 0)
        faults.silent = true;
    else if (fault == 1)
        faults.cutReplyAfter = 120; // 31 whole numbers
    else
        faults.dropOffAfter = 1;
    // Faults must be set before start so the first status request already meets them.
    bridge.pedal().setFaults(faults);
    editor.start({&bridge});
    editor.main().menuConnect->trigger();
    // The request's own message comes last (a bridge that failed has spoken before it).
    QVERIFY(!editor.dialogs.messages().isEmpty());
    // startsWith lets a message carry further text after the expected one; on failure all messages
    // are printed, joined by '|'.
    QVERIFY2(editor.dialogs.messages().last().startsWith(message),
             qPrintable(editor.dialogs.messages().join('|')));
    // Nothing was taken from a block that did not come whole.
    QCOMPARE(editor.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware:"));
    QCOMPARE(editor.main().lblAlgorithmVersion->text(), QStringLiteral("Device Algorithm:"));
    // After any of these failures the session does not poll.
    QVERIFY(!editor.app->context().session.isPolling());
}

void TestLinking::openFailureIsNotTakenForAStatus_data()
{
    QTest::addColumn<bool>("reporting");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("reported by the transport")
        << true << QStringList{"Open_USB_Device_By_Serial_Number - Device not opened..."};
    // With reporting off the transport's own text is not shown; only DeviceLink's generic open
    // failure message appears.
    QTest::newRow("reporting off") << false << QStringList{DeviceLink::kOpenFailed};
}

void TestLinking::openFailureIsNotTakenForAStatus()
{
    QFETCH(bool, reporting);
    QFETCH(QStringList, messages);
    EditorHarness editor;
    FakeBridge bridge;
    bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
    // The open call fails with FT_DEVICE_NOT_OPENED, so Link never gets a handle.
    bridge.failures.insert("open", FT_DEVICE_NOT_OPENED);
    editor.start({&bridge});
    editor.app->context().session.setReportErrors(reporting);
    // The receive buffer is pre-filled with a full 102-byte block; if a status were decoded after
    // the failed open, the firmware label would change, and the check below would catch it.
    editor.app->context().exchange.received_bytes_array = QByteArray(102, '\x07');
    editor.main().menuConnect->trigger();
    QCOMPARE(editor.dialogs.messages(), messages);
    QCOMPARE(editor.main().lblDeviceName->text(), QStringLiteral("Pedal"));
    QCOMPARE(editor.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware:"));
    QVERIFY(!editor.app->context().session.isLinked());
    // No byte was written, so no status request was sent on a device that never opened.
    QVERIFY(bridge.writes.isEmpty());
}

void TestLinking::bootloaderCheck_data()
{
    QTest::addColumn<bool>("nack");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("message");
    // Each row gives the pedal's answer as logged and the message DeviceLink shows for it.
    QTest::newRow("acknowledged") << false << "received Byte: 79" << DeviceLink::kBootloaderSucceeded;
    QTest::newRow("refused") << true << "received Byte: 1F" << DeviceLink::kBootloaderFailed;
}

void TestLinking::bootloaderCheck()
{
    QFETCH(bool, nack);
    QFETCH(QString, received);
    QFETCH(QString, message);
    EditorHarness editor;
    SimulatedBridge bridge;
    PedalFaults faults;
    faults.nack = nack;
    bridge.pedal().setFaults(faults);
    // The pedal starts in its bootloader, and upgrade mode is set before Link so the link takes
    // the bootloader path.
    bridge.pedal().enterBootloader();
    editor.start({&bridge});
    editor.app->context().session.setUpgradeMode(true);
    editor.app->context().session.setLegacyUpgradeMode(true); // no status request on this path
    editor.main().menuConnect->trigger();
    QVERIFY(editor.log().contains(received));
    QCOMPARE(editor.dialogs.messages(), QStringList{message});
    // Even parity stays only while a bootloader answers; otherwise the pedal's own line returns.
    QCOMPARE(bridge.lineSettings().parity, quint8(nack ? 0 : 2));
    // Start Firmware Upgrade opens only after an acknowledgement; Request and Upload then stay
    // closed.
    QCOMPARE(editor.main().menuStartFirmwareUpgrade->isEnabled(), !nack);
    if (!nack) {
        QVERIFY(!editor.main().btnRequest->isEnabled());
        QVERIFY(!editor.main().btnUpload->isEnabled());
    }
}

void TestLinking::serialPortAgainstPedalProgram()
{
    const QString program = qEnvironmentVariable("BRUMO_PEDAL_SIM");
    if (program.isEmpty())
        QSKIP("Set BRUMO_PEDAL_SIM to the brumo-pedal-sim program to run this test");
    QProcess pedal;
    // The program prints the path of its serial port as its first output line; the test waits up
    // to five seconds for it.
    pedal.start(program, {QStringLiteral("--firmware"), QStringLiteral("12")});
    QVERIFY(pedal.waitForStarted());
    QVERIFY(pedal.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(pedal.readLine()).trimmed();
    QVERIFY(path.startsWith(QLatin1String("/dev/")));

    {
        EditorHarness editor;
        SerialPortBridge ports({path});
        editor.start({&ports});
        TformMain &main = editor.main();
        QCOMPARE(main.lblDeviceName->text(), QStringLiteral("Serial port ") + path);
        main.menuConnect->trigger();
        QVERIFY2(editor.dialogs.messages().isEmpty(), qPrintable(editor.dialogs.messages().join('|')));
        QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
        QCOMPARE(main.lblAlgorithmVersion->text(), QStringLiteral("Device Algorithm: 0013"));
        // The whole status block, 102 bytes, arrived over the real serial path.
        QVERIFY(editor.log().contains(QStringLiteral("num of bytes received: 102")));
        main.menuDisconnect->trigger();
        QVERIFY(!editor.app->context().session.isLinked());
    }
    // Closing stdin first, then terminate, then waiting up to three seconds lets the program end
    // before QProcess is destroyed.
    pedal.closeWriteChannel();
    pedal.terminate();
    pedal.waitForFinished(3000);
}

void TestLinking::pedalProgramEndingIsNoticed()
{
    const QString program = qEnvironmentVariable("BRUMO_PEDAL_SIM");
    if (program.isEmpty())
        QSKIP("Set BRUMO_PEDAL_SIM to the brumo-pedal-sim program to run this test");
    QProcess pedal;
    pedal.start(program, {});
    QVERIFY(pedal.waitForStarted());
    QVERIFY(pedal.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(pedal.readLine()).trimmed();

    EditorHarness editor;
    SerialPortBridge ports({path});
    editor.start({&ports});
    editor.main().menuConnect->trigger();
    QVERIFY(editor.app->context().session.isLinked());
    // Cleared so that the check below sees only the message raised by the disconnection.
    editor.dialogs.clear();
    // The pseudo-terminal's other end goes away, as a pulled cable: the idle editor notices it
    // on its periodic read, says so once and lets the link go.
    pedal.closeWriteChannel();
    pedal.terminate();
    QVERIFY(pedal.waitForFinished(3000));
    // qWaitFor runs the event loop for up to three seconds, which gives the editor's periodic read
    // the chance to find the port gone.
    QVERIFY(QTest::qWaitFor([&] { return !editor.app->context().session.isLinked(); }, 3000));
    QCOMPARE(editor.dialogs.messages(),
             QStringList{"The pedal is no longer connected. Check the USB cable, then use Scan."});
    // Once the link is let go, Scan is offered again.
    QVERIFY(editor.main().menuScan->isEnabled());
}

void TestLinking::portOpensExactlyThePortListed_data()
{
    // Names of links to two terminals, in the order given with --port, and which terminal a
    // Scan answered Yes for each one opens.
    QTest::addColumn<QStringList>("names");
    const QString longName = QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KZ3BC-if00-port0");
    // One name is a prefix of the other; the row that follows swaps the two, so the test fails if
    // one name can pick the other's port in either order.
    QTest::newRow("a name that starts the other") << QStringList { "port10", "port1" };
    QTest::newRow("the other way round") << QStringList { "port1", "port10" };
    QTest::newRow("longer than 49 characters") << QStringList { longName, "port1" };
    // The two long names differ only in one late character, so a port chosen by a shortened name
    // would open the wrong terminal.
    QTest::newRow("two long names alike in their first 49 characters")
        << QStringList { longName, QString(longName).replace("A10KZ3BC", "A10KZ3BD") };
}

void TestLinking::portOpensExactlyThePortListed()
{
    QFETCH(QStringList, names);
    QTemporaryDir folder;
    // Each terminal gets a symbolic link in the temporary folder, named by the row, and the bridge
    // is given those link paths.
    Terminal terminals[2];
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(!terminals[i].path.isEmpty());
        paths << folder.filePath(names.at(i));
        QVERIFY(QFile::link(terminals[i].path, paths.last()));
    }
    EditorHarness editor;
    SerialPortBridge ports(paths);
    editor.start({ &ports });

    // Start-up selected the last port listed; Link opens that one. Nobody answers there: after
    // the status request the pedal is looked for in its bootloader (its synchronisation byte).
    const QByteArray asked("\x02\x00\x7F", 3);
    editor.main().menuConnect->trigger();
    // Link opened only the last port listed; the first terminal heard nothing.
    QCOMPARE(terminals[0].received(), QByteArray());
    // received() drained terminal 1, so after the scan it again holds only the bytes that the scan
    // sent.
    QCOMPARE(terminals[1].received(), asked);
    editor.main().menuDisconnect->trigger();

    // Scan, Yes for both: each port in turn.
    editor.dialogs.queueAnswer(Dialogs::Answer::Yes);
    editor.dialogs.queueAnswer(Dialogs::Answer::Yes);
    // Two Yes answers: both ports are opened in turn, and each receives the same request and
    // bootloader probe.
    editor.main().menuScan->trigger();
    QCOMPARE(terminals[0].received(), asked);
    QCOMPARE(terminals[1].received(), asked);
    // The only messages allowed are the no-reply notices, since no pedal answers on either
    // terminal.
    for (const QString &message : editor.dialogs.messages())
        QVERIFY2(message == StatusRequest::kNoReply, qPrintable(message));
}

void TestLinking::missingPortIsReportedOnceAndNotListed()
{
    QTemporaryDir folder;
    // The path names a file in an empty temporary folder, so it does not exist when the bridge
    // starts.
    const QString missing = folder.filePath(QStringLiteral("ttyGONE"));
    EditorHarness editor;
    SerialPortBridge ports({ missing });
    editor.start({ &ports });
    QCOMPARE(editor.main().lblDeviceName->text(), TformMain::kNoDeviceFound);
    QVERIFY(!editor.main().menuConnect->isEnabled());
    // Start-up reports the missing port once, names its path in the notice, and logs that notice
    // exactly once.
    QCOMPARE(editor.dialogs.messages().size(), 1);
    const QString notice = editor.dialogs.messages().constFirst();
    QVERIFY2(notice.contains(missing), qPrintable(notice));
    QCOMPARE(editor.log().count(notice), 1);

    editor.dialogs.clear();
    editor.main().menuScan->trigger();
    // The missing port is not listed, so Scan finds nothing, asks no question and does not repeat
    // the notice.
    QCOMPARE(editor.dialogs.messages(), QStringList { TformMain::kNoDeviceFound });
    QVERIFY(editor.dialogs.questions().isEmpty());
    QCOMPARE(editor.log().count(notice), 1);
}

void TestLinking::vanishedPortIsNotOffered()
{
    Terminal terminal;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ttyPEDAL"));
    QVERIFY(QFile::link(terminal.path, path));
    EditorHarness editor;
    SerialPortBridge ports({ path });
    editor.start({ &ports });
    QCOMPARE(editor.main().lblDeviceName->text(), QStringLiteral("Serial port ") + path);

    // Removing the link after start-up makes the port vanish; Scan must look again and not offer
    // the one remembered.
    QVERIFY(QFile::remove(path));
    editor.main().menuScan->trigger();
    QVERIFY2(
        editor.dialogs.questions().isEmpty(), qPrintable(editor.dialogs.questions().join('|')));
    QCOMPARE(editor.dialogs.messages(), QStringList { TformMain::kNoDeviceFound });
    QCOMPARE(editor.main().lblDeviceName->text(), TformMain::kNoDeviceFound);
}

void TestLinking::messagesGoToTheConsoleToo()
{
    EditorHarness editor;
    FakeBridge bridge;
    bridge.devices.append(FakeBridge::Device { "A1", "Pedal" });
    bridge.failures.insert("open", FT_DEVICE_NOT_OPENED);
    editor.start({ &bridge });
    // Link fails at open, then Scan (with the device list emptied) finds nothing; both messages
    // reach the dialogs and the log.
    editor.main().menuConnect->trigger();
    bridge.devices.clear();
    editor.main().menuScan->trigger();
    const QStringList shown
        = { QStringLiteral("Open_USB_Device_By_Serial_Number - Device not opened..."),
              TformMain::kNoDeviceFound };
    QCOMPARE(editor.dialogs.messages(), shown);
    const QStringList log = editor.log();
    // indexOf returns -1 for a missing line, so these checks also fail when a message never
    // reached the log; each message must follow the log line of its own step.
    QVERIFY(log.indexOf(shown.at(0)) > log.indexOf(QStringLiteral("serial number: A1")));
    QVERIFY(log.indexOf(shown.at(1)) > log.indexOf(QStringLiteral("FT device count: 0")));
}

void TestLinking::refusedAccessAdviceFitsTheSystem()
{
    QTemporaryDir withRule;
    QTemporaryDir withoutRule;
    // The rule file is empty: only its name, found in one of the folders passed in, changes the
    // advice.
    QFile rule(QDir(withRule.path()).filePath(QStringLiteral("70-brumo-pedal.rules")));
    QVERIFY(rule.open(QIODevice::WriteOnly));
    rule.close();
    const QString dialout = QStringLiteral(
        "The system refused access to /dev/ttyUSB0. On Linux, serial ports belong to the group "
        "\"dialout\": add yourself to it with \"sudo usermod -aG dialout $USER\", then log out "
        "and in again.");
    // The package's rule gives the person at the seat the pedal's bridge: replugging is enough.
    QCOMPARE(SerialPortBridge::permissionHint(QStringLiteral("/dev/ttyUSB0"), true,
                                              {withoutRule.path(), withRule.path()}),
             QStringLiteral("The system refused access to /dev/ttyUSB0. Unplug the pedal and plug "
                            "it in again: the editor's device rule then gives you access to it."));
    // With only the folder lacking the rule, the advice falls back to joining the dialout group.
    QCOMPARE(SerialPortBridge::permissionHint(QStringLiteral("/dev/ttyUSB0"), true,
                                              {withoutRule.path()}),
             dialout);
    // The rule knows nothing of a port named on the command line.
    QCOMPARE(SerialPortBridge::permissionHint(QStringLiteral("/dev/ttyUSB0"), false,
                                              {withRule.path()}),
             dialout);
}

// The open fails with a hint from the bridge; with reporting on, the transport's text comes first
// and the hint follows after a blank line.
void TestLinking::refusedOpenIsExplained_data()
{
    QTest::addColumn<bool>("reporting");
    QTest::addColumn<QStringList>("messages");
    const QString hint = QStringLiteral("The system refused access to /dev/ttyUSB0. Add yourself "
                                        "to the group \"dialout\".");
    QTest::newRow("reported") << true
                              << QStringList { "Open_USB_Device_By_Serial_Number - Device not "
                                               "opened...\n\n"
                                     + hint };
    // With reporting off only the hint is shown.
    QTest::newRow("not reported") << false << QStringList { hint };
}

void TestLinking::refusedOpenIsExplained()
{
    QFETCH(bool, reporting);
    QFETCH(QStringList, messages);
    EditorHarness editor;
    ExplainingBridge bridge;
    bridge.hint = QStringLiteral("The system refused access to /dev/ttyUSB0. Add yourself to the "
                                 "group \"dialout\".");
    bridge.devices.append(FakeBridge::Device { "A1", "Pedal" });
    bridge.failures.insert("open", FT_DEVICE_NOT_OPENED);
    editor.start({ &bridge });
    editor.app->context().session.setReportErrors(reporting);
    editor.main().menuConnect->trigger();
    QCOMPARE(editor.dialogs.messages(), messages);
    QVERIFY(!editor.app->context().session.isLinked());
}

void TestLinking::busyPortIsToldFromRefusedAccess_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("never");
    QTest::newRow("held by another program") << true << "in use by another program"
                                             << "dialout";
    QTest::newRow("access refused") << false << "dialout"
                                    << "in use";
}

void TestLinking::busyPortIsToldFromRefusedAccess()
{
    QFETCH(bool, busy);
    QFETCH(QString, says);
    QFETCH(QString, never);
    // Only the refused-access row depends on permissions, so only it is skipped for an effective
    // user id of 0.
    if (!busy && ::geteuid() == 0)
        QSKIP("The system refuses nothing to root");
    Terminal terminal;
    QVERIFY(!terminal.path.isEmpty());
    QSerialPort other; // the other program
    if (busy) {
        other.setPortName(terminal.path);
        // The other program holds the terminal open while the editor tries to link.
        QVERIFY(other.open(QIODevice::ReadWrite));
    } else {
        // Mode 0 on the terminal's device file makes the editor's open fail for lack of access.
        QVERIFY(::chmod(terminal.path.toLocal8Bit().constData(), 0) == 0);
    }
    // Both reporting settings run against the same busy or refused port, each with a fresh editor;
    // either way exactly one message must appear.
    for (const bool reporting : { true, false }) {
        EditorHarness editor;
        SerialPortBridge ports({ terminal.path });
        editor.start({ &ports });
        editor.app->context().session.setReportErrors(reporting);
        editor.main().menuConnect->trigger();
        QCOMPARE(editor.dialogs.messages().size(), 1);
        const QString message = editor.dialogs.messages().constFirst();
        // The message must name the right cause and must not mention the other one.
        QVERIFY2(message.contains(says) && !message.contains(never), qPrintable(message));
        QVERIFY(!editor.app->context().session.isLinked());
    }
}

namespace {

// Returns the process's resident size in KiB from /proc/self/status, or -1 when the file cannot be
// read or has no VmRSS line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

} // namespace

void TestLinking::floodNobodyReadsKeepsMemoryFlat()
{
    // A pedal that will not stop talking while nobody reads (a message is open, say): an
    // hour's worth of words at the line's pace, sent in seconds in the small pieces a pedal
    // sends. The port holds a bounded amount; the rest is the driver's to drop.
    Terminal terminal;
    QVERIFY(!terminal.path.isEmpty());
    SerialPortBridge ports({ terminal.path });
    FtHandle handle = 0;
    // The bridge is opened directly, without an editor, so nothing ever reads from the port during
    // the flood.
    QCOMPARE(ports.openByIndex(0, handle), FT_OK);
    const qint64 before = residentKiB();
    // 11520 bytes a second for 3600 seconds: 41,472,000 bytes in all.
    constexpr qint64 kHourAtLinePace = 11520LL * 3600;
    std::atomic<qint64> offered { 0 };
    std::atomic<bool> done { false };
    std::thread pedal([&] {
        // Thirty bytes per write, so about 1.38 million writes offer the whole amount.
        const QByteArray words = QByteArray("5\r\n").repeated(10);
        while (offered < kHourAtLinePace) {
            // Non-blocking: what the line cannot take is lost, as on a real one.
            if (::write(terminal.master, words.constData(), size_t(words.size())) < 0)
                std::this_thread::yield();
            // Counts what was offered, not what the terminal accepted, so the loop ends after the
            // set amount even when most writes fail.
            offered += words.size();
        }
        done = true;
    });
    // The event loop keeps running in 10 ms slices while the writer thread works, so the bridge
    // can take in data as it arrives.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    pedal.join();
    QCoreApplication::processEvents();
    const qint64 grown = residentKiB() - before;
    // The limit of 16 MiB is well under the roughly 40 MB offered, so a port that kept every byte
    // would fail here.
    QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    quint32 queued = 0;
    QCOMPARE(ports.queueStatus(handle, queued), FT_OK);
    // Some data must remain queued, but never more than the bridge's read buffer size.
    QVERIFY(queued > 0 && queued <= SerialPortBridge::kReadBufferBytes);
    ports.close(handle);
}

void TestLinking::purgeKeepsWhatWasWritten()
{
    // A dial's last word, then Request: the request purges the transmit side, which must not
    // throw away the word the far side has not taken yet (it reads a moment later).
    Terminal terminal;
    QVERIFY(!terminal.path.isEmpty());
    SerialPortBridge ports({ terminal.path });
    FtHandle handle = 0;
    QCOMPARE(ports.openByIndex(0, handle), FT_OK);
    QByteArray heard;
    std::thread pedal([&] {
        // The reader waits 20 ms, so the write and the purge happen before the far side takes
        // anything.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        heard = terminal.received();
    });
    const QByteArray word = QByteArray::fromHex("010027006A8000");
    quint32 written = 0;
    QCOMPARE(ports.write(handle, word.constData(), quint32(word.size()), written), FT_OK);
    QCOMPARE(ports.purge(handle, FT_PURGE_TX), FT_OK);
    // Joining before the comparison makes sure the thread has finished writing heard.
    pedal.join();
    // The far side must hear the whole word, unchanged, although the transmit side was purged
    // after writing it.
    QCOMPARE(heard, word);
    ports.close(handle);
}

void TestLinking::latencyTimerIsShortWhileLinked()
{
    // The bridge starts at the chip's 16 ms; every open asks for 1 ms, and the driver gives the
    // timer back as it was when the port closes.
    EditorHarness editor;
    SimulatedBridge bridge;
    editor.start({ &bridge });
    // Comparing both sides as nanoseconds lets durations of different units be checked against
    // each other.
    QCOMPARE(bridge.latency(), std::chrono::nanoseconds(SimulatedBridge::kDefaultTurnaround));
    editor.main().menuConnect->trigger();
    QVERIFY(bridge.isOpen());
    QCOMPARE(bridge.latency(), std::chrono::nanoseconds(std::chrono::milliseconds(1)));
    editor.main().menuDisconnect->trigger();
    QVERIFY(!bridge.isOpen());
    QCOMPARE(bridge.latency(), std::chrono::nanoseconds(SimulatedBridge::kDefaultTurnaround));
}

void TestLinking::ftdiLatencyTimerIsSetAndPutBack_data()
{
    // An empty driver leaves no sysfs entry for the terminal, as for a real pseudo-terminal.
    QTest::addColumn<QString>("driver"); // the port's driver in sysfs; empty: no entry there
    QTest::addColumn<QByteArray>("whileOpen"); // the latency_timer file while the port is open
    QTest::newRow("FTDI bridge") << "ftdi_sio" << QByteArray("1");
    QTest::newRow("another driver") << "cdc_acm" << QByteArray("16");
    // Without a latency_timer file timerNow reports 16, so this row expects 16 both while open and
    // after close.
    QTest::newRow("not in sysfs (a pseudo-terminal)") << "" << QByteArray("16");
}

void TestLinking::ftdiLatencyTimerIsSetAndPutBack()
{
    QFETCH(QString, driver);
    QFETCH(QByteArray, whileOpen);
    Terminal terminal;
    QVERIFY(!terminal.path.isEmpty());
    // A sysfs of the test's own: class/tty/<the terminal's name>/device, with its driver and
    // latency timer as the ftdi_sio driver shows them.
    QTemporaryDir sysfs;
    const QString device = sysfs.filePath(
        QStringLiteral("class/tty/") + QFileInfo(terminal.path).fileName() + "/device");
    const QString timer = device + QStringLiteral("/latency_timer");
    if (!driver.isEmpty()) {
        QVERIFY(QDir().mkpath(device));
        // The driver link points at a folder named after the driver, as under
        // bus/usb-serial/drivers; the bridge identifies the driver from that link.
        QVERIFY(QDir().mkpath(sysfs.filePath(QStringLiteral("bus/usb-serial/drivers/")) + driver));
        QVERIFY(QFile::link(sysfs.filePath(QStringLiteral("bus/usb-serial/drivers/")) + driver,
            device + QStringLiteral("/driver")));
        QFile file(timer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file starts at 16; QFile closes and flushes it when it leaves this block.
        file.write("16\n");
    }
    auto timerNow = [&] {
        QFile file(timer);
        // A missing or unreadable timer file counts as 16, the value the other rows start from.
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("16");
    };

    SerialPortBridge ports({ terminal.path });
    // The bridge looks up the port's driver and latency timer under this folder instead of the
    // system's sysfs.
    ports.setSysfsRoot(sysfs.path());
    FtHandle handle = 0;
    QCOMPARE(ports.openByIndex(0, handle), FT_OK);
    // Only the ftdi_sio row sees the file change, to 1; the others keep 16.
    QCOMPARE(ports.setLatencyTimer(handle, UsbTransport::kLatencyTimerMs), FT_OK);
    QCOMPARE(timerNow(), whileOpen);
    QCOMPARE(ports.close(handle), FT_OK);
    // Closing the port puts the timer back to what it was before the open.
    QCOMPARE(timerNow(), QByteArray("16"));
}

QTEST_MAIN(TestLinking)
#include "tst_linking.moc"
