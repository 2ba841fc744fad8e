/*
 * Implements the bridge operations over plain public fields. Most calls first look up their name
 * in failures and return that status unchanged when it is present; otherwise they answer from
 * devices, move bytes out of incoming, or record what was written, opened or configured. onWrite
 * lets a test answer a write by queueing bytes into incoming, which the next queueStatus and read
 * then see.
 */
#include "support/FakeBridge.h"

#include <cstring>

FtStatus FakeBridge::deviceCount(quint32 &count)
{
    if (const FtStatus s = failure("count"))
        return s;
    count = static_cast<quint32>(devices.size());
    return FT_OK;
}

FtStatus FakeBridge::serialNumber(quint32 index, QByteArray &serial)
{
    if (const FtStatus s = failure("serial"))
        return s;
    if (index >= static_cast<quint32>(devices.size()))
        return FT_DEVICE_NOT_FOUND;
    serial = devices.at(index).serial;
    return FT_OK;
}

FtStatus FakeBridge::description(quint32 index, QByteArray &description)
{
    if (const FtStatus s = failure("description"))
        return s;
    if (index >= static_cast<quint32>(devices.size()))
        return FT_DEVICE_NOT_FOUND;
    description = devices.at(index).description;
    return FT_OK;
}

FtStatus FakeBridge::openBySerialNumber(const QByteArray &serial, FtHandle &handle)
{
    // The serial is recorded before the failure check, so even a failed open shows what it was
    // given.
    openedSerial = serial;
    if (const FtStatus s = failure("open"))
        return s;
    for (const Device &d : std::as_const(devices)) {
        if (d.serial == serial) {
            isOpen = true;
            // The handle is a fixed value; every other operation here ignores its handle argument.
            handle = 0x00ABCDEF;
            return FT_OK;
        }
    }
    return FT_DEVICE_NOT_FOUND;
}

// There is no failure lookup here, so an "open" failure only affects opening by serial, and
// openedSerial is left untouched.
FtStatus FakeBridge::openByIndex(quint32 index, FtHandle &handle)
{
    if (index >= static_cast<quint32>(devices.size()))
        return FT_DEVICE_NOT_FOUND;
    isOpen = true;
    handle = 0x00ABCDEF;
    return FT_OK;
}

FtStatus FakeBridge::close(FtHandle)
{
    if (const FtStatus s = failure("close"))
        return s;
    isOpen = false;
    return FT_OK;
}

FtStatus FakeBridge::queueStatus(FtHandle, quint32 &queued)
{
    if (const FtStatus s = failure("queue"))
        return s;
    queued = static_cast<quint32>(incoming.size());
    return FT_OK;
}

FtStatus FakeBridge::read(FtHandle, char *buffer, quint32 count, quint32 &got)
{
    // got is zeroed before the failure check, so a failed read reports no bytes. With 10 bytes
    // queued, a read of 4 returns 4 and leaves 6; with 3 queued, a read of 10 returns 3 and
    // empties the queue.
    got = 0;
    if (const FtStatus s = failure("read"))
        return s;
    got = std::min<quint32>(count, static_cast<quint32>(incoming.size()));
    std::memcpy(buffer, incoming.constData(), got);
    incoming.remove(0, got);
    return FT_OK;
}

FtStatus FakeBridge::write(FtHandle, const char *buffer, quint32 count, quint32 &written)
{
    written = 0;
    if (const FtStatus s = failure("write"))
        return s;
    // The write is recorded before onWrite runs, so any reply that onWrite queues is already in
    // incoming when write returns.
    const QByteArray bytes(buffer, count);
    writes.append(bytes);
    written = count;
    if (onWrite)
        onWrite(bytes);
    return FT_OK;
}

FtStatus FakeBridge::purge(FtHandle, quint32 mask)
{
    if (const FtStatus s = failure("purge"))
        return s;
    ++purgeCount;
    // Only an RX purge clears incoming, while purgeCount counts every successful purge whatever
    // its mask.
    if (mask & FT_PURGE_RX)
        incoming.clear();
    return FT_OK;
}

FtStatus FakeBridge::setBaudRate(FtHandle, quint32 rate)
{
    if (const FtStatus s = failure("baud"))
        return s;
    baudRate = rate;
    return FT_OK;
}

FtStatus FakeBridge::setDataCharacteristics(FtHandle, quint8 w, quint8 s, quint8 p)
{
    if (const FtStatus st = failure("data"))
        return st;
    wordLength = w;
    stopBits = s;
    parity = p;
    return FT_OK;
}
