#pragma once

#include "link/FtdiBridge.h"

#include <QByteArray>
#include <QString>

#include <functional>

class Dialogs;

// The thin layer over the bridge library: one open device at a time, the two 65,536-byte
// buffers every command and reply pass through, and the player's message for every failed
// call. Reads never wait; waiting and decoding belong to MessageExchange.
class UsbTransport {
public:
    // The bridge's latency timer asked for at every open, in milliseconds.
    static constexpr quint8 kLatencyTimerMs = 1;
    static constexpr int kBufferSize = 65536;
    static constexpr int kOpenSerialMax = 49; // characters of a serial number handed to open

    UsbTransport(FtdiBridge &bridge, Dialogs &dialogs);

    // Labels that start the player's message for each operation.
    static const char *const kLabelDeviceCount;
    static const char *const kLabelSerialNo;
    static const char *const kLabelDescription;
    static const char *const kLabelOpenBySerial;
    static const char *const kLabelClose;
    static const char *const kLabelRead;
    static const char *const kLabelWrite;
    static const char *const kLabelBaudRate;
    static const char *const kLabelDataCharacteristics;
    static const char *const kLabelPurgeRx;
    static const char *const kLabelPurgeTx;
    static const char *const kLabelQueueStatus;
    static const char *const kLabelOpenByIndex;
    static const char *const kLabelReset;
    static const char *const kLabelTimeouts;

    // Advice for a lost line when the bridge has none of its own.
    static const QString kLineLostHint;

    // The text appended to an operation's label for a status; empty above 17.
    static QString statusText(quint32 status);
    // The whole message shown for a failure: label and status text (empty above 17).
    static QString errorMessage(const QString &label, quint32 status);

    FtStatus GetFTDeviceCount();
    FtStatus GetFTDeviceSerialNo(quint32 index);
    FtStatus GetFTDeviceDescription(quint32 index);
    FtStatus Open_USB_Device_By_Serial_Number(const QString &serial);
    FtStatus CloseFTDevice();
    // Reads what is queued (at most kBufferSize bytes) into ReceiveBuffer at offset 0 and
    // returns the number of bytes read; the requested count does not limit the read.
    quint32 ReadFTDevice(quint32 requested);
    // Writes the first n bytes of TransmitBuffer; returns the number written.
    quint32 WriteFTDevice(quint32 n);
    // Puts a command built earlier into TransmitBuffer and writes it at once. Commands that
    // are built, confirmed and then written go out this way: while a question is open, timers
    // run and may write their own bytes through TransmitBuffer.
    quint32 WriteBytes(const QByteArray &bytes);
    FtStatus SetFTDeviceBaudRate();
    FtStatus SetFTDeviceDataCharacteristics();
    FtStatus PurgeFTDeviceRX();
    FtStatus PurgeFTDeviceTX();
    FtStatus GetFTDeviceQueueStatus();
    FtStatus OpenFTDeviceByIndex();
    FtStatus ResetFTDevice();
    FtStatus SetFTDeviceTimeouts(quint32 readMs, quint32 writeMs);

    // Status of the last bridge call made by any operation.
    FtStatus lastStatus() const { return m_lastStatus; }

    // The open device stopped answering as an unplugged one does (its port vanished, or the
    // bridge reports an I/O failure). The first such failure is reported as any other; later
    // ones stay silent, so one lost cable gives one message, and the operation that met it
    // stops. Cleared by the next successful open.
    bool lineLost() const { return m_lineLost; }
    // Whether the failure that lost the line was shown to the player.
    bool lineLossReported() const { return m_lineLossReported; }
    // Called once when the line is lost (after the failure was reported).
    std::function<void()> onLineLost;

    // Shared state, named as the rest of the editor knows it.
    FtHandle DeviceHandle = 0;
    // Whether a failed bridge call is shown to the player (the editor changes it through its
    // LinkSession; the periodic read and the upgrade turn it off around their own calls).
    bool reportsErrors() const { return m_reportErrors; }
    void setReportErrors(bool on) { m_reportErrors = on; }
    quint32 DeviceCount = 0;
    quint32 QueuedBytes = 0;
    quint32 BaudRate = 0;
    quint8 WordLength = 0;
    quint8 StopBits = 0;
    quint8 Parity = 0;
    QByteArray FT_Device_String;
    QByteArray ReceiveBuffer;
    QByteArray TransmitBuffer;

    FtdiBridge &bridge() { return m_bridge; }

private:
    bool m_reportErrors = true;
    FtStatus check(const char *label, FtStatus status, const QString &defaultHint = {});
    // check() for an operation on the open device: notices a lost line.
    FtStatus checkOnDevice(const char *label, FtStatus status);

    FtdiBridge &m_bridge;
    Dialogs &m_dialogs;
    FtStatus m_lastStatus = FT_OK;
    bool m_lineLost = false;
    bool m_lineLossReported = false;
};
