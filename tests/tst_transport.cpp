#include "link/UsbTransport.h"
#include "platform/ScriptedDialogs.h"
#include "support/FakeBridge.h"

#include <QtTest>

class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    void errorMessages_data();
    void errorMessages();
    void noBridgeCountsZero();
    void listingKeepsTextUpToNulAndOnFailure();
    void longSerialIsCutTo49();
    void readsLandAtTheStartAndLeaveTheRest();
    void writeSendsExactlyTheFirstBytes();
    void reportSwitchSilencesMessages();
    void osHintFollowsTheMessage();
};

void TestTransport::errorMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("device not found") << 2 << "FT_Write - Device not found...";
    QTest::newRow("invalid handle") << 1 << "FT_Write - Invalid handle...";
    QTest::newRow("not opened for erase") << 8 << "FT_Write Device not opened for erase...";
    QTest::newRow("other error") << 17 << "FT_Write - Other error ...";
    QTest::newRow("unknown status shows an empty text") << 18 << "";
}

void TestTransport::errorMessages()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    bridge.failures.insert("write", static_cast<FtStatus>(status));
    QCOMPARE(transport.WriteFTDevice(3), 0u);
    QCOMPARE(transport.lastStatus(), static_cast<FtStatus>(status));
    QCOMPARE(dialogs.messages(), QStringList{message});
}

void TestTransport::noBridgeCountsZero()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.DeviceCount = 7;
    QCOMPARE(transport.GetFTDeviceCount(), FT_OK);
    QCOMPARE(transport.DeviceCount, 0u);

    // A failed count keeps the old number.
    bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
    QCOMPARE(transport.GetFTDeviceCount(), FT_OK);
    bridge.failures.insert("count", FT_IO_ERROR);
    transport.GetFTDeviceCount();
    QCOMPARE(transport.DeviceCount, 1u);
}

void TestTransport::listingKeepsTextUpToNulAndOnFailure()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.ReportUSBErrorsActive = false;
    bridge.devices.append({QByteArray("FT12\0junk", 9), QByteArray(70, 'D')});
    transport.GetFTDeviceSerialNo(0);
    QCOMPARE(transport.FT_Device_String, QByteArray("FT12"));
    transport.GetFTDeviceDescription(0);
    QCOMPARE(transport.FT_Device_String, QByteArray(64, 'D'));
    QCOMPARE(transport.GetFTDeviceSerialNo(5), FT_DEVICE_NOT_FOUND);
    QCOMPARE(transport.FT_Device_String, QByteArray(64, 'D'));
}

void TestTransport::longSerialIsCutTo49()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.ReportUSBErrorsActive = false;
    const QString serial(60, QLatin1Char('S'));
    transport.Open_USB_Device_By_Serial_Number(serial);
    QCOMPARE(bridge.openedSerial, QByteArray(49, 'S'));
    transport.Open_USB_Device_By_Serial_Number(QString());
    QCOMPARE(bridge.openedSerial, QByteArray());
}

void TestTransport::readsLandAtTheStartAndLeaveTheRest()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.ReceiveBuffer[0] = 'z';
    QCOMPARE(transport.ReadFTDevice(65536), 0u);
    QCOMPARE(transport.ReceiveBuffer.at(0), 'z');

    bridge.incoming = "0123456789";
    QCOMPARE(transport.ReadFTDevice(65536), 10u);
    bridge.incoming = "abcd";
    QCOMPARE(transport.ReadFTDevice(1), 4u); // the requested count does not limit the read
    QCOMPARE(transport.ReceiveBuffer.left(10), QByteArray("abcd456789"));

    // More than the buffer holds stays queued.
    bridge.incoming = QByteArray(UsbTransport::kBufferSize + 5, 'x');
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
    QCOMPARE(transport.WriteFTDevice(7), 7u);
    QCOMPARE(bridge.writes, QList<QByteArray>{"ABCDEFG"});
}

void TestTransport::reportSwitchSilencesMessages()
{
    FakeBridge bridge;
    ScriptedDialogs dialogs;
    UsbTransport transport(bridge, dialogs);
    transport.ReportUSBErrorsActive = false;
    bridge.failures.insert("write", FT_DEVICE_NOT_FOUND);
    transport.WriteFTDevice(2);
    QVERIFY(dialogs.messages().isEmpty());
    QCOMPARE(transport.lastStatus(), FT_DEVICE_NOT_FOUND);
    transport.ReportUSBErrorsActive = true;
    transport.WriteFTDevice(2);
    QCOMPARE(dialogs.messages(), QStringList{"FT_Write - Device not found..."});
}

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
    transport.Open_USB_Device_By_Serial_Number(QStringLiteral("A1"));
    QCOMPARE(dialogs.messages(),
             QStringList{"Open_USB_Device_By_Serial_Number - Device not opened...\n\n"
                         "Join the dialout group."});
}

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
