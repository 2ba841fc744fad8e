#pragma once

#include "link/FtdiBridge.h"

#include <QHash>
#include <QList>
#include <QStringList>

class QSerialPort;

// Real bridges through the operating system's serial driver: FTDI chips (USB vendor 0x0403,
// described by their USB product text and serial number) and any port named on the command
// line, which lets a pseudo-terminal stand in for a bridge.
class SerialPortBridge : public FtdiBridge
{
public:
    static constexpr quint16 kFtdiVendorId = 0x0403;
    // The most received bytes held for the editor: more than the longest answer (an EEPROM
    // dump of 16,385 bytes), as much as one read takes.
    static constexpr qint64 kReadBufferBytes = 65536;

    // The rule the editor's package installs: it gives the person at the seat access to a USB
    // bridge of the pedal's vendor.
    static const QString kSeatAccessRule;
    // Where the system looks for device rules.
    static const QStringList kRuleFolders;
    // What to tell a player the system refused a port: with the seat access rule installed
    // (in one of ruleFolders) and a USB bridge of the pedal's vendor, replugging is enough;
    // otherwise the port's group must be joined.
    static QString permissionHint(const QString &location, bool usbBridge,
                                  const QStringList &ruleFolders = kRuleFolders);

    explicit SerialPortBridge(const QStringList &extraPorts = {});
    ~SerialPortBridge() override;

    // Where the kernel shows its devices ("/sys"); a test gives a folder of its own.
    void setSysfsRoot(const QString &root) { m_sysfs = root; }

    FtStatus deviceCount(quint32 &count) override;
    FtStatus serialNumber(quint32 index, QByteArray &serial) override;
    FtStatus description(quint32 index, QByteArray &description) override;
    FtStatus openBySerialNumber(const QByteArray &serial, FtHandle &handle) override;
    FtStatus openByIndex(quint32 index, FtHandle &handle) override;
    FtStatus close(FtHandle handle) override;
    FtStatus queueStatus(FtHandle handle, quint32 &queued) override;
    FtStatus read(FtHandle handle, char *buffer, quint32 count, quint32 &got) override;
    FtStatus write(FtHandle handle, const char *buffer, quint32 count, quint32 &written) override;
    FtStatus purge(FtHandle handle, quint32 mask) override;
    FtStatus setBaudRate(FtHandle handle, quint32 baudRate) override;
    FtStatus setDataCharacteristics(FtHandle handle, quint8 wordLength, quint8 stopBits,
                                    quint8 parity) override;
    FtStatus resetDevice(FtHandle handle) override;
    FtStatus setTimeouts(FtHandle handle, quint32 readMs, quint32 writeMs) override;
    // On an FTDI bridge (driver ftdi_sio): asks the driver for low latency (ASYNC_LOW_LATENCY,
    // which it turns into a 1 ms timer) and writes the timer into sysfs where that is
    // writable. Anything else (a pseudo-terminal) is left alone: FT_OK. Close puts back what
    // was there.
    FtStatus setLatencyTimer(FtHandle handle, quint8 milliseconds) override;
    QString lastFailureHint() const override { return m_hint; }
    // One line for each port named on the command line that did not exist at start-up.
    QStringList startupNotices() const override { return m_notices; }
    QString takeNotice() override;

    static const char *const kNoParityNotice;

private:
    // Waits, briefly and boundedly, until the driver has sent what was written.
    static void waitForOutputToLeave(QSerialPort *serialPort);

    struct Entry
    {
        QString location; // path of the device node
        QByteArray description;
        QByteArray serial;
        bool usbBridge = false; // found by the pedal's USB vendor, not named on the command line
        bool named = false; // named on the command line rather than found as an FTDI bridge
    };

    void refresh();
    // Whether the terminal behind an open port has hung up.
    static bool hungUp(QSerialPort *serialPort);
    FtStatus openEntry(const Entry &entry, FtHandle &handle);
    QSerialPort *port(FtHandle handle) const { return m_ports.value(handle, nullptr); }
    // A port that reports a fatal error (unplugged) fails every call from then on.
    FtStatus portStatus(QSerialPort *port);

    QStringList m_extraPorts;
    QList<Entry> m_entries;
    QHash<FtHandle, QSerialPort *> m_ports;
    // Named ports that cannot carry parity: those the line goes on without it.
    QHash<FtHandle, bool> m_named;
    QHash<FtHandle, QString> m_locations; // the device node each open port was opened by
    // What setLatencyTimer changed on a port, to be put back when it closes.
    struct LatencyChange {
        int serialFlags = -1; // the driver's flags before ASYNC_LOW_LATENCY, -1: unchanged
        QString timerFile; // the sysfs latency_timer written, empty: none
        QByteArray timerWas;
    };
    QHash<FtHandle, LatencyChange> m_latencyChanges;
    QString m_sysfs = QStringLiteral("/sys");
    void restoreLatency(FtHandle handle, QSerialPort *serialPort);
    QStringList m_toldNoParity;
    QString m_notice;
    FtHandle m_nextHandle = 1;
    QString m_hint;
    QStringList m_notices;
};
