#include "link/UsbTransport.h"

#include "platform/Dialogs.h"

const char *const UsbTransport::kLabelDeviceCount = "GetFTDeviceCount";
const char *const UsbTransport::kLabelSerialNo = "GetFTDeviceSerialNo";
const char *const UsbTransport::kLabelDescription = "GetFTDeviceDescription";
const char *const UsbTransport::kLabelOpenBySerial = "Open_USB_Device_By_Serial_Number";
const char *const UsbTransport::kLabelClose = "FT_Close";
const char *const UsbTransport::kLabelRead = "FT_Read";
const char *const UsbTransport::kLabelWrite = "FT_Write";
const char *const UsbTransport::kLabelBaudRate = "FT_SetBaudRate";
const char *const UsbTransport::kLabelDataCharacteristics = "FT_SetDataCharacteristics";
const char *const UsbTransport::kLabelPurgeRx = "FT_Purge RX";
const char *const UsbTransport::kLabelPurgeTx = "FT_Purge TX";
const char *const UsbTransport::kLabelQueueStatus = "FT_GetQueueStatus";
const char *const UsbTransport::kLabelOpenByIndex = "FT_Open";
const char *const UsbTransport::kLabelReset = "FT_ResetDevice";
const char *const UsbTransport::kLabelTimeouts = "FT_SetTimeouts";

const QString UsbTransport::kLineLostHint
    = QStringLiteral("The pedal is no longer connected. Check the USB cable, then use Scan.");

UsbTransport::UsbTransport(FtdiBridge &bridge, Dialogs &dialogs)
    : ReceiveBuffer(kBufferSize, '\0'),
      TransmitBuffer(kBufferSize, '\0'),
      m_bridge(bridge),
      m_dialogs(dialogs)
{
}

QString UsbTransport::statusText(quint32 status)
{
    static const char *const texts[] = {
        "",
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    return status < std::size(texts) ? QString::fromLatin1(texts[status]) : QString();
}

QString UsbTransport::errorMessage(const QString &label, quint32 status)
{
    if (status > FT_OTHER_ERROR)
        return QString();
    return label + statusText(status);
}

FtStatus UsbTransport::check(const char *label, FtStatus status, const QString &defaultHint)
{
    m_lastStatus = status;
    if (status != FT_OK && m_reportErrors) {
        QString text = errorMessage(QString::fromLatin1(label), status);
        QString hint = m_bridge.lastFailureHint();
        if (hint.isEmpty())
            hint = defaultHint;
        if (!text.isEmpty() && !hint.isEmpty())
            text += QStringLiteral("\n\n") + hint;
        m_dialogs.message(text);
    }
    return status;
}

FtStatus UsbTransport::checkOnDevice(const char *label, FtStatus status)
{
    if (status != FT_OK && m_lineLost) {
        // The line is already known to be gone and the player has been told once.
        m_lastStatus = status;
        return status;
    }
    const bool lost = status == FT_IO_ERROR || status == FT_DEVICE_NOT_FOUND;
    if (lost) {
        m_lineLost = true;
        m_lineLossReported = m_reportErrors;
    }
    check(label, status, lost ? kLineLostHint : QString());
    if (lost && onLineLost)
        onLineLost();
    return status;
}

FtStatus UsbTransport::GetFTDeviceCount()
{
    quint32 count = 0;
    const FtStatus status = m_bridge.deviceCount(count);
    if (status == FT_OK)
        DeviceCount = count;
    return check(kLabelDeviceCount, status);
}

// The library writes a NUL-terminated string into a 64-byte buffer; what reaches the caller is
// the text up to the first NUL, at most 64 bytes. A failure leaves the previous text in place.
static QByteArray takeListedString(const QByteArray &raw)
{
    QByteArray text = raw.left(64);
    const int nul = text.indexOf('\0');
    return nul >= 0 ? text.left(nul) : text;
}

FtStatus UsbTransport::GetFTDeviceSerialNo(quint32 index)
{
    QByteArray serial;
    const FtStatus status = m_bridge.serialNumber(index, serial);
    if (status == FT_OK)
        FT_Device_String = takeListedString(serial);
    return check(kLabelSerialNo, status);
}

FtStatus UsbTransport::GetFTDeviceDescription(quint32 index)
{
    QByteArray description;
    const FtStatus status = m_bridge.description(index, description);
    if (status == FT_OK)
        FT_Device_String = takeListedString(description);
    return check(kLabelDescription, status);
}

FtStatus UsbTransport::Open_USB_Device_By_Serial_Number(const QString &serial)
{
    // The library takes at most 49 characters and a NUL.
    const QByteArray open = serial.toLocal8Bit().left(kOpenSerialMax);
    FtHandle handle = DeviceHandle;
    const FtStatus status = m_bridge.openBySerialNumber(open, handle);
    if (status == FT_OK) {
        DeviceHandle = handle;
        m_lineLost = false;
        m_lineLossReported = false;
        // A lone byte (each acknowledgement of the bootloader) would otherwise wait out the
        // bridge's 16 ms timer. A bridge that cannot shorten it only makes the line slower, so
        // a refusal is no failure of the open.
        m_bridge.setLatencyTimer(DeviceHandle, kLatencyTimerMs);
    }
    return check(kLabelOpenBySerial, status);
}

FtStatus UsbTransport::CloseFTDevice()
{
    const FtStatus status = m_bridge.close(DeviceHandle);
    if (status != FT_OK && m_lineLost) {
        // Letting go of a line that is gone can fail too (the port went with it); the player
        // has been told of the loss once.
        m_lastStatus = status;
        return status;
    }
    return check(kLabelClose, status);
}

quint32 UsbTransport::ReadFTDevice(quint32)
{
    quint32 queued = 0;
    if (m_bridge.queueStatus(DeviceHandle, queued) != FT_OK)
        queued = 0;
    // More than the buffer holds stays queued for the next read.
    const quint32 want = std::min<quint32>(queued, kBufferSize);
    quint32 got = 0;
    const FtStatus status = m_bridge.read(DeviceHandle, ReceiveBuffer.data(), want, got);
    checkOnDevice(kLabelRead, status);
    return status == FT_OK ? std::min<quint32>(got, kBufferSize) : 0;
}

quint32 UsbTransport::WriteBytes(const QByteArray &bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), kBufferSize);
    TransmitBuffer.replace(0, n, QByteArrayView(bytes.constData(), n));
    return WriteFTDevice(static_cast<quint32>(n));
}

quint32 UsbTransport::WriteFTDevice(quint32 n)
{
    n = std::min<quint32>(n, kBufferSize);
    quint32 written = 0;
    const FtStatus status = m_bridge.write(DeviceHandle, TransmitBuffer.constData(), n, written);
    checkOnDevice(kLabelWrite, status);
    return written;
}

FtStatus UsbTransport::SetFTDeviceBaudRate()
{
    return checkOnDevice(kLabelBaudRate, m_bridge.setBaudRate(DeviceHandle, BaudRate));
}

FtStatus UsbTransport::SetFTDeviceDataCharacteristics()
{
    return checkOnDevice(kLabelDataCharacteristics,
        m_bridge.setDataCharacteristics(DeviceHandle, WordLength, StopBits, Parity));
}

FtStatus UsbTransport::PurgeFTDeviceRX()
{
    return checkOnDevice(kLabelPurgeRx, m_bridge.purge(DeviceHandle, FT_PURGE_RX));
}

FtStatus UsbTransport::PurgeFTDeviceTX()
{
    return checkOnDevice(kLabelPurgeTx, m_bridge.purge(DeviceHandle, FT_PURGE_TX));
}

FtStatus UsbTransport::GetFTDeviceQueueStatus()
{
    quint32 queued = 0;
    const FtStatus status = m_bridge.queueStatus(DeviceHandle, queued);
    if (status == FT_OK)
        QueuedBytes = queued;
    return checkOnDevice(kLabelQueueStatus, status);
}

FtStatus UsbTransport::OpenFTDeviceByIndex()
{
    FtHandle handle = DeviceHandle;
    const FtStatus status = m_bridge.openByIndex(0, handle);
    if (status == FT_OK) {
        DeviceHandle = handle;
        m_lineLost = false;
        m_lineLossReported = false;
        // A lone byte (each acknowledgement of the bootloader) would otherwise wait out the
        // bridge's 16 ms timer. A bridge that cannot shorten it only makes the line slower, so
        // a refusal is no failure of the open.
        m_bridge.setLatencyTimer(DeviceHandle, kLatencyTimerMs);
    }
    return check(kLabelOpenByIndex, status);
}

FtStatus UsbTransport::ResetFTDevice()
{
    return checkOnDevice(kLabelReset, m_bridge.resetDevice(DeviceHandle));
}

FtStatus UsbTransport::SetFTDeviceTimeouts(quint32 readMs, quint32 writeMs)
{
    return checkOnDevice(kLabelTimeouts, m_bridge.setTimeouts(DeviceHandle, readMs, writeMs));
}
