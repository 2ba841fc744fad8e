#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Status codes of the bridge operations, numbered as the FTDI D2XX library numbers them.
enum FtStatus : quint32 {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_OTHER_ERROR = 17,
};

using FtHandle = quint32;

// Flags of the listing call, as the D2XX library defines them.
inline constexpr quint32 FT_LIST_NUMBER_ONLY = 0x80000000;
inline constexpr quint32 FT_LIST_BY_INDEX = 0x40000000;
inline constexpr quint32 FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr quint32 FT_OPEN_BY_DESCRIPTION = 2;
inline constexpr quint32 FT_PURGE_RX = 1;
inline constexpr quint32 FT_PURGE_TX = 2;

// The FTDI-shaped operations the transport needs of a USB-to-serial bridge. A backend knows
// nothing of the pedal: it lists bridges, opens one by serial number and moves bytes.
// Every operation returns an FtStatus; reads never wait for data.
class FtdiBridge
{
public:
    virtual ~FtdiBridge() = default;

    virtual FtStatus deviceCount(quint32 &count) = 0;
    // Serial number and description of the bridge at a 0-based index, as 8-bit text.
    virtual FtStatus serialNumber(quint32 index, QByteArray &serial) = 0;
    virtual FtStatus description(quint32 index, QByteArray &description) = 0;

    virtual FtStatus openBySerialNumber(const QByteArray &serial, FtHandle &handle) = 0;
    virtual FtStatus openByIndex(quint32 index, FtHandle &handle) = 0;
    virtual FtStatus close(FtHandle handle) = 0;

    virtual FtStatus queueStatus(FtHandle handle, quint32 &queued) = 0;
    virtual FtStatus read(FtHandle handle, char *buffer, quint32 count, quint32 &got) = 0;
    virtual FtStatus write(FtHandle handle, const char *buffer, quint32 count,
                           quint32 &written) = 0;
    virtual FtStatus purge(FtHandle handle, quint32 mask) = 0;

    virtual FtStatus setBaudRate(FtHandle handle, quint32 baudRate) = 0;
    // wordLength 8 = eight bits; stopBits 0 = one, 2 = two; parity 0 none, 1 odd, 2 even.
    virtual FtStatus setDataCharacteristics(FtHandle handle, quint8 wordLength, quint8 stopBits,
                                            quint8 parity) = 0;
    virtual FtStatus resetDevice(FtHandle handle) = 0;
    virtual FtStatus setTimeouts(FtHandle handle, quint32 readMs, quint32 writeMs) = 0;
    // How long the bridge holds received bytes before it hands a short packet to the computer
    // (FT_SetLatencyTimer; 16 ms after power-on). A bridge without such a timer has nothing to
    // set: FT_OK.
    virtual FtStatus setLatencyTimer(FtHandle handle, quint8 milliseconds)
    {
        Q_UNUSED(handle);
        Q_UNUSED(milliseconds);
        return FT_OK;
    }

    // A sentence explaining the last failure in the player's terms, or empty. Used where the
    // operating system had more to say than a status code can ("permission denied": how to
    // get access to the port).
    virtual QString lastFailureHint() const { return {}; }
    // What the player should hear once, at start-up, about how this backend was set up (a
    // port named on the command line that does not exist, say).
    virtual QStringList startupNotices() const { return {}; }
    // A remark on a call that succeeded in part, for the debug console, given once: reading it
    // takes it away. (A pseudo-terminal that carries no parity says so here.)
    virtual QString takeNotice() { return {}; }
};
