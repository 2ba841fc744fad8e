#pragma once

#include "link/FtdiBridge.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>

// A scripted bridge library: tests list devices, queue the bytes the far side sends, make any
// operation fail with a chosen status, and read back every write.
class FakeBridge : public FtdiBridge
{
public:
    struct Device
    {
        QByteArray serial;
        QByteArray description;
    };

    QList<Device> devices;
    QByteArray incoming;           // bytes waiting to be read
    QList<QByteArray> writes;      // every write, in order
    QByteArray openedSerial;       // what the last open was given
    bool isOpen = false;
    quint32 purgeCount = 0;
    // Operation name ("count", "serial", "description", "open", "close", "queue", "read",
    // "write", "purge", "baud", "data") -> status it fails with.
    QHash<QByteArray, FtStatus> failures;
    // Called after every write; may queue a reply into incoming.
    std::function<void(const QByteArray &)> onWrite;
    quint32 baudRate = 0;
    quint8 wordLength = 0, stopBits = 0, parity = 0;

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
    FtStatus resetDevice(FtHandle) override { return FT_OK; }
    FtStatus setTimeouts(FtHandle, quint32, quint32) override { return FT_OK; }

private:
    FtStatus failure(const char *operation) const { return failures.value(operation, FT_OK); }
};
