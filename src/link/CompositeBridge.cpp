/*
 * Several bridge backends are merged into one device list and one handle space. deviceCount()
 * takes a snapshot of each backend's count, and locate() maps a global index onto that snapshot,
 * so listing and opening by index must follow a deviceCount() call. An opened handle carries its
 * backend's position plus one in its top byte, and every later call on the handle is passed to
 * that backend with the top byte stripped. The backend touched last is kept, so that failure hints
 * and notices come from the backend that produced them.
 */
#include "link/CompositeBridge.h"

#include "link/UsbTransport.h"

#include <algorithm>

FtHandle CompositeBridge::tag(int backendIndex, FtHandle inner)
{
    // Example: backend 1 with inner handle 0x12 gives 0x02000012. Only the inner handle's low 24
    // bits are kept, and a top byte of zero never names a backend.
    return (static_cast<FtHandle>(backendIndex + 1) << 24) | (inner & 0x00FFFFFF);
}

FtdiBridge *CompositeBridge::backendOf(FtHandle handle, FtHandle &inner) const
{
    // A zero or foreign top byte gives an index of -1 or one past the end, so the result is null
    // and the forwarded call returns FT_INVALID_HANDLE.
    const int index = static_cast<int>(handle >> 24) - 1;
    inner = handle & 0x00FFFFFF;
    return index >= 0 && index < m_backends.size() ? m_backends.at(index) : nullptr;
}

bool CompositeBridge::locate(quint32 index, FtdiBridge *&backend, quint32 &local)
{
    // Walks the counts from the last deviceCount(), subtracting each backend's share. With counts
    // {2, 3}, index 3 skips backend 0, becomes 1, and lands on backend 1 at local index 1.
    for (int i = 0; i < m_backends.size(); ++i) {
        const quint32 count = m_counts.at(i);
        if (index < count) {
            backend = m_backends.at(i);
            local = index;
            return true;
        }
        index -= count;
    }
    return false;
}

FtStatus CompositeBridge::deviceCount(quint32 &count)
{
    quint32 total = 0;
    for (int i = 0; i < m_backends.size(); ++i) {
        quint32 n = 0;
        // A backend whose count fails adds no devices but does not fail the whole count, so this
        // method always reports FT_OK.
        if (m_backends.at(i)->deviceCount(n) != FT_OK)
            n = 0;
        m_counts[i] = n;
        total += n;
    }
    count = total;
    return FT_OK;
}

FtStatus CompositeBridge::serialNumber(quint32 index, QByteArray &serial)
{
    FtdiBridge *backend = nullptr;
    quint32 local = 0;
    if (!locate(index, backend, local))
        return FT_DEVICE_NOT_FOUND;
    const FtStatus status = backend->serialNumber(local, serial);
    // Kept whole for openBySerialNumber, which uses it to choose among names that were cut short.
    if (status == FT_OK)
        m_lastListed = serial;
    return status;
}

FtStatus CompositeBridge::description(quint32 index, QByteArray &description)
{
    FtdiBridge *backend = nullptr;
    quint32 local = 0;
    if (!locate(index, backend, local))
        return FT_DEVICE_NOT_FOUND;
    return backend->description(local, description);
}

FtStatus CompositeBridge::openBySerialNumber(const QByteArray &serial, FtHandle &handle)
{
    // Counts that are all zero mean the list was never taken, or was empty, so an open by serial
    // number without a prior listing still finds its device.
    if (std::all_of(m_counts.cbegin(), m_counts.cend(), [](quint32 n) { return n == 0; })) {
        quint32 total = 0;
        deviceCount(total);
    }
    // The open call takes only the first 49 characters of a serial number, but a port named
    // by its path may be longer (/dev/serial/by-id/usb-FTDI_...-if00-port0). A bridge listed
    // with exactly this serial number wins; a name cut to that length stands for the listed
    // one it starts, or, when several start alike, for the one listed last.
    struct Candidate {
        int backend;
        QByteArray serial;
    };
    QList<Candidate> cut;
    for (int i = 0; i < m_backends.size(); ++i) {
        for (quint32 d = 0; d < m_counts.at(i); ++d) {
            QByteArray listed;
            if (serial.isEmpty() || m_backends.at(i)->serialNumber(d, listed) != FT_OK)
                continue;
            // The first exact match wins at once, in backend order, before any cut candidate is
            // considered.
            if (listed == serial)
                return openOn(i, listed, handle);
            if (serial.size() >= UsbTransport::kOpenSerialMax && listed.startsWith(serial))
                cut.append({ i, listed });
        }
    }
    if (cut.size() > 1) {
        // When no candidate equals the serial number listed last, the list ends up empty and the
        // open fails instead of guessing.
        cut.removeIf([this](const Candidate &c) { return c.serial != m_lastListed; });
        cut.resize(std::min<qsizetype>(cut.size(), 1));
    }
    if (cut.size() == 1)
        return openOn(cut.constFirst().backend, cut.constFirst().serial, handle);
    // With no backend involved, lastFailureHint() and takeNotice() return empty text rather than
    // text left over from an earlier call.
    m_lastUsed = nullptr;
    return FT_DEVICE_NOT_FOUND;
}

FtStatus CompositeBridge::openOn(int backendIndex, const QByteArray &serial, FtHandle &handle)
{
    FtdiBridge *backend = m_backends.at(backendIndex);
    // Set before the open is tried, so a failed open still reports its hint through this backend.
    m_lastUsed = backend;
    FtHandle inner = 0;
    const FtStatus status = backend->openBySerialNumber(serial, inner);
    if (status == FT_OK)
        handle = tag(backendIndex, inner);
    return status;
}

FtStatus CompositeBridge::openByIndex(quint32 index, FtHandle &handle)
{
    FtdiBridge *backend = nullptr;
    quint32 local = 0;
    if (!locate(index, backend, local))
        return FT_DEVICE_NOT_FOUND;
    m_lastUsed = backend;
    FtHandle inner = 0;
    const FtStatus status = backend->openByIndex(local, inner);
    if (status == FT_OK)
        handle = tag(static_cast<int>(m_backends.indexOf(backend)), inner);
    return status;
}

#define BRUMO_FORWARD(call)                                                                        \
    FtHandle inner = 0;                                                                            \
    FtdiBridge *backend = backendOf(handle, inner);                                                \
    if (!backend)                                                                                  \
        return FT_INVALID_HANDLE;                                                                  \
    m_lastUsed = backend;                                                                          \
    return backend->call

FtStatus CompositeBridge::close(FtHandle handle)
{
    BRUMO_FORWARD(close(inner));
}

FtStatus CompositeBridge::queueStatus(FtHandle handle, quint32 &queued)
{
    BRUMO_FORWARD(queueStatus(inner, queued));
}

FtStatus CompositeBridge::read(FtHandle handle, char *buffer, quint32 count, quint32 &got)
{
    BRUMO_FORWARD(read(inner, buffer, count, got));
}

FtStatus CompositeBridge::write(FtHandle handle, const char *buffer, quint32 count,
                                quint32 &written)
{
    BRUMO_FORWARD(write(inner, buffer, count, written));
}

FtStatus CompositeBridge::purge(FtHandle handle, quint32 mask)
{
    BRUMO_FORWARD(purge(inner, mask));
}

FtStatus CompositeBridge::setBaudRate(FtHandle handle, quint32 baudRate)
{
    BRUMO_FORWARD(setBaudRate(inner, baudRate));
}

FtStatus CompositeBridge::setDataCharacteristics(FtHandle handle, quint8 wordLength,
                                                 quint8 stopBits, quint8 parity)
{
    BRUMO_FORWARD(setDataCharacteristics(inner, wordLength, stopBits, parity));
}

FtStatus CompositeBridge::resetDevice(FtHandle handle)
{
    BRUMO_FORWARD(resetDevice(inner));
}

FtStatus CompositeBridge::setTimeouts(FtHandle handle, quint32 readMs, quint32 writeMs)
{
    BRUMO_FORWARD(setTimeouts(inner, readMs, writeMs));
}

FtStatus CompositeBridge::setLatencyTimer(FtHandle handle, quint8 milliseconds)
{
    BRUMO_FORWARD(setLatencyTimer(inner, milliseconds));
}

#undef BRUMO_FORWARD

QStringList CompositeBridge::startupNotices() const
{
    QStringList notices;
    // Notices are gathered in the order the backends were added.
    for (const FtdiBridge *backend : m_backends)
        notices += backend->startupNotices();
    return notices;
}

QString CompositeBridge::lastFailureHint() const
{
    return m_lastUsed ? m_lastUsed->lastFailureHint() : QString();
}

QString CompositeBridge::takeNotice()
{
    return m_lastUsed ? m_lastUsed->takeNotice() : QString();
}
