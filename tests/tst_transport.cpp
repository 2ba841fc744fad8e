/*
 * Tests UsbTransport through a FakeBridge, which scripts the listed devices, the incoming bytes
 * and a failure status per operation name, and a ScriptedDialogs, which records each message
 * shown. Every test builds its own bridge, dialogs and transport, so no state passes between
 * tests. The cases pin how a status becomes the text the player sees, how a lost device is
 * announced once until the next successful open, how listings and serials are trimmed, and how
 * reads and writes use the transport's fixed receive and transmit buffers.
 */
#include "link/UsbTransport.h"
#include "platform/ScriptedDialogs.h"
#include "support/FakeBridge.h"

#include <QtTest>

// Each slot is one QtTest case; errorMessages_data feeds errorMessages one row per status.
class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    void errorMessages_data();
    void errorMessages();
    void lostLineIsReportedOnce();
    void noBridgeCountsZero();
    void listingKeepsTextUpToNulAndOnFailure();
    void longSerialIsCutTo49();
    void readsLandAtTheStartAndLeaveTheRest();
    void writeSendsExactlyTheFirstBytes();
    void reportSwitchSilencesMessages();
    void osHintFollowsTheMessage();
};

// Statuses 1 to 17 each get a row with the label "FT_Write". Rows 8 and 9 expect the label
// followed by a space and no dash.
void TestTransport::errorMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The player's message is the operation's label followed by the status text.
    QTest::newRow("1") << 1 << "FT_Write - Invalid handle...";
    QTest::newRow("2") << 2 << "FT_Write - Device not found...";
    QTest::newRow("3") << 3 << "FT_Write - Device not opened...";
    QTest::newRow("4") << 4 << "FT_Write - General IO error...";
    QTest::newRow("5") << 5 << "FT_Write - Insufficient resources...";
    QTest::newRow("6") << 6 << "FT_Write - Invalid parameter...";
    QTest::newRow("7") << 7 << "FT_Write - Invalid baud rate...";
    QTest::newRow("8") << 8 << "FT_Write Device not opened for erase...";
    QTest::newRow("9") << 9 << "FT_Write Device not opened for write...";
    QTest::newRow("10") << 10 << "FT_Write - Failed to write...";
    QTest::newRow("11") << 11 << "FT_Write - EEPROM read failed...";
    QTest::newRow("12") << 12 << "FT_Write - EEPROM write failed...";
    QTest::newRow("13") << 13 << "FT_Write - EEPROM erase failed...";
    QTest::newRow("14") << 14 << "FT_Write - EEPROM not present...";
    QTest::newRow("15") << 15 << "FT_Write - EEPROM not programmed...";
    QTest::newRow("16") << 16 << "FT_Write - Invalid arguments...";
    QTest::newRow("17") << 17 << "FT_Write - Other error ...";
    // 18 lies past the last status in the table, so the whole message, label included, is expected
    // to be empty.
    QTest::newRow("unknown status shows an empty text") << 18 << "";
}

void TestTransport::errorMessages()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    // errorMessage is static, so this first check needs no transport.
    QCOMPARE(UsbTransport::errorMessage(QStringLiteral("FT_Write"), quint32(status)), message);

    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    // The fake's write operation fails with the row's status; the other operations are left to
    // succeed.
    bridge.failures.insert("write", static_cast<FtStatus>(status));
    // A failed write reports 0 bytes sent and keeps the status for lastStatus.
    QCOMPARE(transport.WriteFTDevice(3), 0u);
    QCOMPARE(transport.lastStatus(), static_cast<FtStatus>(status));
    // The two statuses of a vanished device also say what to do about it.
    const bool lost = status == FT_DEVICE_NOT_FOUND || status == FT_IO_ERROR;
    // Only these two statuses append the reconnect hint after a blank line; every other row
    // expects the bare text.
    QCOMPARE(dialogs.messages(),
             QStringList{lost ? message + "\n\nThe pedal is no longer connected. Check the USB "
                                          "cable, then use Scan."
                              : message});
    // lineLost follows the same two statuses, so one failure is enough to mark the line as lost.
    QCOMPARE(transport.lineLost(), lost);
}

void TestTransport::lostLineIsReportedOnce()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
    int told = 0;
    // onLineLost is counted here; it must fire once per loss, in step with the single dialog.
    transport.onLineLost = [&told] { ++told; };
    // The open must succeed first, which needs the fake to list a device with serial A1.
    QCOMPARE(transport.Open_USB_Device_By_Serial_Number(QStringLiteral("A1")), FT_OK);

    // Unplugged: purge, write and queue query all fail; only the first failure speaks.
    for (const char *operation : {"purge", "write", "queue", "read"})
        bridge.failures.insert(operation, FT_IO_ERROR);
    // The purge is the first failing call, so its label starts the one message that is shown.
    transport.PurgeFTDeviceTX();
    transport.WriteFTDevice(2);
    // The queue query also fails, but the loss is already reported, so it adds nothing.
    transport.GetFTDeviceQueueStatus();
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages().first().startsWith(QStringLiteral("FT_Purge TX - General IO error...")));
    QCOMPARE(told, 1);
    QVERIFY(transport.lineLost());
    QVERIFY(transport.lineLossReported());
    // Letting go of the lost line: a close that fails too says nothing more.
    bridge.failures.insert("close", FT_INVALID_HANDLE);
    // The close still returns its own failure status; only the dialog is held back.
    QCOMPARE(transport.CloseFTDevice(), FT_INVALID_HANDLE);
    QCOMPARE(dialogs.messages().size(), 1);

    // Plugged in again and opened: failures speak again.
    bridge.failures.clear();
    // A successful open clears both the lost and the reported flags, so the next IO failure shows
    // a message and calls onLineLost again.
    QCOMPARE(transport.Open_USB_Device_By_Serial_Number(QStringLiteral("A1")), FT_OK);
    QVERIFY(!transport.lineLost());
    bridge.failures.insert("write", FT_IO_ERROR);
    transport.WriteFTDevice(2);
    QCOMPARE(dialogs.messages().size(), 2);
    QCOMPARE(told, 2);
}

void TestTransport::noBridgeCountsZero()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.DeviceCount = 7;
    // With no devices listed, the count succeeds and overwrites the preset 7 with 0.
    QCOMPARE(transport.GetFTDeviceCount(), FT_OK);
    QCOMPARE(transport.DeviceCount, 0u);

    // A failed count keeps the old number.
    bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
    QCOMPARE(transport.GetFTDeviceCount(), FT_OK);
    bridge.failures.insert("count", FT_IO_ERROR);
    // This count fails, and DeviceCount keeps the 1 from the call before; the returned status is
    // not checked.
    transport.GetFTDeviceCount();
    QCOMPARE(transport.DeviceCount, 1u);
}

void TestTransport::listingKeepsTextUpToNulAndOnFailure()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    // Reporting is off, so the failing index 5 below adds no dialog.
    transport.setReportErrors(false);
    // The serial holds a NUL after four bytes and the description is 70 bytes long; the stored
    // string keeps the serial up to the NUL and cuts the description to 64 bytes.
    bridge.devices.append({QByteArray("FT12\0junk", 9), QByteArray(70, 'D')});
    transport.GetFTDeviceSerialNo(0);
    QCOMPARE(transport.FT_Device_String, QByteArray("FT12"));
    transport.GetFTDeviceDescription(0);
    QCOMPARE(transport.FT_Device_String, QByteArray(64, 'D'));
    // Index 5 is past the one listed device: the call returns FT_DEVICE_NOT_FOUND and leaves the
    // previous string as it was.
    QCOMPARE(transport.GetFTDeviceSerialNo(5), FT_DEVICE_NOT_FOUND);
    QCOMPARE(transport.FT_Device_String, QByteArray(64, 'D'));
}

void TestTransport::longSerialIsCutTo49()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    // No device is listed and reporting is off; only the serial that reaches the bridge is
    // checked.
    transport.setReportErrors(false);
    const QString serial(60, QLatin1Char('S'));
    transport.Open_USB_Device_By_Serial_Number(serial);
    // The 60-character serial reaches the bridge as its first 49 bytes.
    QCOMPARE(bridge.openedSerial, QByteArray(49, 'S'));
    transport.Open_USB_Device_By_Serial_Number(QString());
    // An empty serial reaches the bridge as an empty array.
    QCOMPARE(bridge.openedSerial, QByteArray());
}

void TestTransport::readsLandAtTheStartAndLeaveTheRest()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.ReceiveBuffer[0] = 'z';
    // With nothing queued the read returns 0 and leaves the first byte of the buffer untouched.
    QCOMPARE(transport.ReadFTDevice(65536), 0u);
    QCOMPARE(transport.ReceiveBuffer.at(0), 'z');

    bridge.incoming = "0123456789";
    QCOMPARE(transport.ReadFTDevice(65536), 10u);
    bridge.incoming = "abcd";
    QCOMPARE(transport.ReadFTDevice(1), 4u); // the requested count does not limit the read
    // Trace: the second read writes abcd over 0123 and leaves 456789 behind, giving abcd456789.
    QCOMPARE(transport.ReceiveBuffer.left(10), QByteArray("abcd456789"));

    // More than the buffer holds stays queued.
    bridge.incoming = QByteArray(UsbTransport::kBufferSize + 5, 'x');
    // kBufferSize + 5 bytes are queued: one read takes kBufferSize, the fake keeps 5, and the
    // buffer does not grow.
    QCOMPARE(transport.ReadFTDevice(65536), quint32(UsbTransport::kBufferSize));
    QCOMPARE(bridge.incoming.size(), 5);
    QCOMPARE(transport.ReceiveBuffer.size(), UsbTransport::kBufferSize);
}

void TestTransport::writeSendsExactlyTheFirstBytes()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.TransmitBuffer.replace(0, 10, "ABCDEFGHIJ");
    // Only the first 7 of the 10 bytes placed in TransmitBuffer go to the bridge, as a single
    // write.
    QCOMPARE(transport.WriteFTDevice(7), 7u);
    QCOMPARE(bridge.writes, QList<QByteArray>{"ABCDEFG"});
}

void TestTransport::reportSwitchSilencesMessages()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.setReportErrors(false);
    bridge.failures.insert("write", FT_FAILED_TO_WRITE_DEVICE);
    // With reporting off, the failure is still recorded in lastStatus.
    transport.WriteFTDevice(2);
    QVERIFY(dialogs.messages().isEmpty());
    QCOMPARE(transport.lastStatus(), FT_FAILED_TO_WRITE_DEVICE);
    transport.setReportErrors(true);
    // Once reporting is back on, the next failure shows the bare text, since this status does not
    // mark the line as lost.
    transport.WriteFTDevice(2);
    QCOMPARE(dialogs.messages(), QStringList{"FT_Write - Failed to write..."});
}

// Overrides lastFailureHint so that a failure's message gets this text after a blank line.
class HintingBridge : public FakeBridge
{
public:
    QString lastFailureHint() const override { return QStringLiteral("Join the dialout group."); }
};

void TestTransport::osHintFollowsTheMessage()
{
    HintingBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
    bridge.failures.insert("open", FT_DEVICE_NOT_OPENED);
    // The open fails; the label is the method's own name, and the bridge's hint follows the status
    // text.
    transport.Open_USB_Device_By_Serial_Number(QStringLiteral("A1"));
    QCOMPARE(dialogs.messages(),
             QStringList{"Open_USB_Device_By_Serial_Number - Device not opened...\n\n"
                         "Join the dialout group."});
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
