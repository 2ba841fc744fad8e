/*
 * The main window's link steps are carried out on UsbTransport, and their results are logged to
 * the console. The transport returns both serial numbers and descriptions in one buffer,
 * FT_Device_String, so each value is copied out before the next query overwrites it.
 * SelectedSerialNumber is the hand-off between enumeration and openAndConfigure().
 */
#include "link/DeviceLink.h"
#include "platform/HexText.h"

#include "log/ConsoleLog.h"
#include "link/MessageExchange.h"
#include "link/TimeLimits.h"
#include "link/UsbTransport.h"

const QString DeviceLink::kBootloaderSucceeded =
    QStringLiteral("Connection to bootloader succeeded, ready for firmware upgrade");
const QString DeviceLink::kBootloaderFailed = QStringLiteral("Connection to bootloader failed");
const QString DeviceLink::kOpenFailed =
    QStringLiteral("The pedal could not be opened. Check the USB cable, then choose Scan.");

DeviceLink::DeviceLink(UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log)
    : m_transport(transport), m_exchange(exchange), m_log(log)
{
}

DeviceLink::Detection DeviceLink::detectAtStartup()
{
    Detection found;
    m_transport.GetFTDeviceCount();
    found.count = m_transport.DeviceCount;
    // SelectedSerialNumber is overwritten on each pass, so the last bridge listed is the one
    // selected. With no bridges it keeps its previous value and both texts stay empty.
    for (quint32 i = 0; i < m_transport.DeviceCount; ++i) {
        m_transport.GetFTDeviceSerialNo(i);
        const QString serial = QString::fromLocal8Bit(m_transport.FT_Device_String);
        found.serialNumbers += serial;
        SelectedSerialNumber = serial;
        m_transport.GetFTDeviceDescription(i);
        found.lastDescription = QString::fromLocal8Bit(m_transport.FT_Device_String);
    }
    return found;
}

quint32 DeviceLink::scanCount()
{
    m_transport.GetFTDeviceCount();
    m_log.ConsolePrint(QStringLiteral("FT device count: %1").arg(m_transport.DeviceCount));
    return m_transport.DeviceCount;
}

QString DeviceLink::scanBridge(quint32 index)
{
    m_transport.GetFTDeviceSerialNo(index);
    // Copied before the description query overwrites the shared buffer.
    const QString serial = QString::fromLocal8Bit(m_transport.FT_Device_String);
    m_log.ConsolePrint(QStringLiteral("FT_Device_String: ") + serial);
    SelectedSerialNumber = serial;
    m_transport.GetFTDeviceDescription(index);
    return QString::fromLocal8Bit(m_transport.FT_Device_String);
}

bool DeviceLink::openAndConfigure()
{
    m_log.ConsolePrint(QStringLiteral("serial number: ") + SelectedSerialNumber);
    // Cleared before the open, so a new link never inherits the bootloader state of an earlier
    // one, even when this open fails.
    m_inBootloader = false;
    if (m_transport.Open_USB_Device_By_Serial_Number(SelectedSerialNumber) != FT_OK)
        return false;
    // Runs only after a successful open, applying the baud rate and framing the transport already
    // holds.
    m_transport.SetFTDeviceBaudRate();
    m_transport.SetFTDeviceDataCharacteristics();
    m_log.ConsolePrint(
        QStringLiteral("FT_HANDLE: 0x")
        + hexText(m_transport.DeviceHandle, 8));
    m_log.ConsoleAppend(QStringLiteral("baud rate = %1").arg(m_transport.BaudRate));
    return true;
}

bool DeviceLink::checkBootloader()
{
    // The bootloader's line settings must be loaded before the data characteristics are applied,
    // or the old framing would be sent again.
    m_exchange.LoadLineSettings(MessageExchange::BootloaderLine);
    m_transport.SetFTDeviceDataCharacteristics();
    if (const QString notice = m_transport.bridge().takeNotice(); !notice.isEmpty())
        m_log.ConsolePrint(notice);
    // A bootloader left waiting by a failed upgrade has refused the pedal's own commands sent
    // since (the bypass, the upgrade command): its NACKs are no answer to this byte.
    m_transport.PurgeFTDeviceRX();
    m_transport.TransmitBuffer[0] = 0x7F;
    m_transport.WriteFTDevice(1);
    const MessageExchange::RawReply reply = m_exchange.ReadRawReply(TimeLimits::kRawReply);
    m_log.ConsoleAppend(QStringLiteral("received Byte: ") + reply.text);
    // A timeout or any other answer leaves the pedal marked as not in its bootloader.
    m_inBootloader = reply.outcome == MessageExchange::ReplyOutcome::Received
        && reply.text == QLatin1String("79");
    return m_inBootloader;
}

bool DeviceLink::close()
{
    // A line that is gone is let go of even when closing it fails.
    if (m_transport.CloseFTDevice() != FT_OK && !m_transport.lineLost())
        return false;
    // A failed close on a line that is still present leaves the pedal marked as linked.
    m_linked = false;
    return true;
}
