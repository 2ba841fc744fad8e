#include "link/bridges/SimulatedBridge.h"

#include <algorithm>
#include <cstring>

const QByteArray SimulatedBridge::kSerialNumber = QByteArrayLiteral("SIMBRUMO0001");
const QByteArray SimulatedBridge::kDescription = QByteArrayLiteral("Brumo MK3 (simulated)");

namespace {
// Handles share their top byte with CompositeBridge's backend tag.
constexpr FtHandle kLastHandle = 0x00FFFFFF;
} // namespace

SimulatedBridge::SimulatedBridge()
{
    m_elapsed.start();
}

qint64 SimulatedBridge::now() const
{
    return m_clock ? m_clock() : m_elapsed.nsecsElapsed();
}

int SimulatedBridge::bitsPerByte() const
{
    const int parityBits = m_line.parity != 0 ? 1 : 0;
    const int stopBits = m_line.stopBits == 2 ? 2 : 1;
    return 1 + m_line.wordLength + parityBits + stopBits;
}

qint64 SimulatedBridge::byteNs() const
{
    if (m_timing == Timing::Instant || m_line.baudRate == 0)
        return 0;
    return qint64(bitsPerByte()) * 1'000'000'000 / m_line.baudRate;
}

bool SimulatedBridge::pedalCanHear() const
{
    const quint8 expectedParity = m_pedal.mode() == SimulatedPedal::Mode::Bootloader ? 2 : 0;
    return m_line.baudRate == kPedalBaudRate && m_line.wordLength == 8
        && m_line.parity == expectedParity;
}

void SimulatedBridge::advance()
{
    const qint64 t = now();
    // Words the pedal says unprompted go out as soon as the line from it is free.
    if (m_pedal.outgoingSize() > 0)
        schedule(m_pedal.takeOutgoingSegments(), t, byteNs());
    while (!m_inFlight.empty()) {
        InFlight &front = m_inFlight.front();
        qsizetype arrived = front.bytes.size();
        if (front.byteNs > 0) {
            const qint64 elapsed = t - front.startNs;
            arrived = elapsed <= 0 ? 0 : std::min<qint64>(elapsed / front.byteNs, arrived);
        } else if (t < front.startNs) {
            arrived = 0;
        }
        m_received.append(front.bytes.left(arrived));
        if (arrived < front.bytes.size()) {
            front.bytes.remove(0, arrived);
            front.startNs += arrived * front.byteNs;
            break;
        }
        m_inFlight.pop_front();
    }
    if (m_pedal.isStreaming() && m_inFlight.empty()) {
        // A pedal that never stops talking, at the line's pace, once its last answer is out.
        if (m_streamStartNs < 0) {
            m_streamStartNs = std::max(t, m_rxFreeNs);
            m_streamedBytes = 0;
        }
        const int rate = m_pedal.faults().streamBytesPerSecond;
        const qint64 perByte
            = rate > 0 ? 1'000'000'000LL / rate : std::max(byteNs(), kPedalByteNs);
        const qint64 due = t > m_streamStartNs ? (t - m_streamStartNs) / perByte : 0;
        const QByteArray &pattern = m_pedal.faults().stream;
        for (; m_streamedBytes < due; ++m_streamedBytes, ++m_streamedTotal)
            m_received.append(pattern.at(m_streamedBytes % pattern.size()));
    } else if (!m_pedal.isStreaming()) {
        m_streamStartNs = -1;
    }
    if (m_received.size() > kReceiveQueueLimit)
        m_received.truncate(kReceiveQueueLimit);
}

void SimulatedBridge::schedule(const QList<SimulatedPedal::Segment> &segments, qint64 readyNs,
                               qint64 perByte)
{
    const qint64 turnaround = m_timing == Timing::Instant ? 0 : m_latency.count();
    qint64 t = readyNs + turnaround;
    for (const SimulatedPedal::Segment &segment : segments) {
        const qint64 work = m_timing == Timing::Instant ? 0 : segment.workNs;
        const qint64 start = std::max(t + qint64(segment.delayMs) * 1'000'000 + work, m_rxFreeNs);
        m_inFlight.push_back({ segment.bytes, start, perByte });
        m_rxFreeNs = start + segment.bytes.size() * perByte;
        t = m_rxFreeNs;
    }
}

void SimulatedBridge::dropEverything()
{
    m_received.clear();
    m_inFlight.clear();
}

void SimulatedBridge::unplug()
{
    m_pedal.leaveBus();
    dropEverything();
}

void SimulatedBridge::plugIn()
{
    // A handle from before the cable was pulled does not survive it, nor do the line settings.
    m_open = false;
    m_line = LineSettings();
    dropEverything();
    m_pedal.restart();
}

FtStatus SimulatedBridge::check(FtHandle handle) const
{
    if (!m_open || handle != m_handle)
        return FT_INVALID_HANDLE;
    return isPlugged() ? FT_OK : FT_IO_ERROR;
}

FtStatus SimulatedBridge::deviceCount(quint32 &count)
{
    count = isPlugged() ? 1 : 0;
    return FT_OK;
}

FtStatus SimulatedBridge::serialNumber(quint32 index, QByteArray &serial)
{
    if (index != 0 || !isPlugged())
        return FT_DEVICE_NOT_FOUND;
    serial = kSerialNumber;
    return FT_OK;
}

FtStatus SimulatedBridge::description(quint32 index, QByteArray &description)
{
    if (index != 0 || !isPlugged())
        return FT_DEVICE_NOT_FOUND;
    description = kDescription;
    return FT_OK;
}

FtStatus SimulatedBridge::open(FtHandle &handle)
{
    if (!isPlugged())
        return FT_DEVICE_NOT_FOUND;
    // The chip allows one open at a time, as the D2XX library reports it.
    if (m_open)
        return FT_DEVICE_NOT_OPENED;
    m_open = true;
    // The driver gives the timer back as it found it when the port closes.
    m_latency = m_turnaround;
    m_handle = m_nextHandle;
    m_nextHandle = m_nextHandle >= kLastHandle ? 1 : m_nextHandle + 1;
    // The line settings and whatever the pedal sent meanwhile stay, as on the chip.
    m_txFreeNs = std::max(m_txFreeNs, now());
    handle = m_handle;
    return FT_OK;
}

FtStatus SimulatedBridge::openBySerialNumber(const QByteArray &serial, FtHandle &handle)
{
    if (serial != kSerialNumber)
        return FT_DEVICE_NOT_FOUND;
    return open(handle);
}

FtStatus SimulatedBridge::openByIndex(quint32 index, FtHandle &handle)
{
    if (index != 0)
        return FT_DEVICE_NOT_FOUND;
    return open(handle);
}

FtStatus SimulatedBridge::close(FtHandle handle)
{
    // Closing works on an unplugged device too, so the caller can let go of it.
    if (!m_open || handle != m_handle)
        return FT_INVALID_HANDLE;
    m_open = false;
    m_latency = m_turnaround;
    return FT_OK;
}

FtStatus SimulatedBridge::queueStatus(FtHandle handle, quint32 &queued)
{
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    advance();
    queued = static_cast<quint32>(m_received.size());
    return FT_OK;
}

FtStatus SimulatedBridge::read(FtHandle handle, char *buffer, quint32 count, quint32 &got)
{
    got = 0;
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    advance();
    got = static_cast<quint32>(std::min<qsizetype>(count, m_received.size()));
    std::memcpy(buffer, m_received.constData(), got);
    m_received.remove(0, got);
    return FT_OK;
}

FtStatus SimulatedBridge::write(
    FtHandle handle, const char *buffer, quint32 count, quint32 &written)
{
    written = 0;
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    advance();
    const qint64 perByte = byteNs();
    const qint64 txStart = std::max(now(), m_txFreeNs);
    // The pedal hears the bytes one at a time: each may finish a command, and its answer starts
    // a turn-around after that byte has crossed the line. The pedal's state changes at once.
    for (quint32 k = 0; k < count; ++k) {
        if (!pedalCanHear()) {
            ++m_lineErrorBytes;
            // At the right speed but the wrong parity the bootloader still hears something.
            if (m_line.baudRate == kPedalBaudRate && m_line.wordLength == 8)
                m_pedal.receiveAtWrongParity(QByteArray::fromRawData(buffer + k, 1));
            if (!m_pedal.isOnBus()) {
                dropEverything();
                break;
            }
            if (m_pedal.outgoingSize() > 0)
                schedule(
                    m_pedal.takeOutgoingSegments(), txStart + qint64(k + 1) * perByte, perByte);
            continue;
        }
        m_pedal.receive(QByteArray::fromRawData(buffer + k, 1));
        if (!m_pedal.isOnBus()) {
            // The bytes went out; the host learns of the unplug from its next call.
            dropEverything();
            break;
        }
        if (m_pedal.outgoingSize() > 0)
            schedule(m_pedal.takeOutgoingSegments(), txStart + qint64(k + 1) * perByte, perByte);
    }
    m_txFreeNs = txStart + qint64(count) * perByte;
    written = count;
    advance();
    return FT_OK;
}

FtStatus SimulatedBridge::purge(FtHandle handle, quint32 mask)
{
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    // Only what has arrived is purged: bytes still on the line arrive afterwards, as they do
    // on a real bridge. The transmit side has nothing to purge, since the pedal took every
    // byte when it was written.
    if (mask & FT_PURGE_RX) {
        advance();
        m_received.clear();
    }
    return FT_OK;
}

FtStatus SimulatedBridge::setBaudRate(FtHandle handle, quint32 baudRate)
{
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    if (baudRate == 0)
        return FT_INVALID_BAUD_RATE;
    advance();
    m_line.baudRate = baudRate;
    return FT_OK;
}

FtStatus SimulatedBridge::setDataCharacteristics(
    FtHandle handle, quint8 wordLength, quint8 stopBits, quint8 parity)
{
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return FT_INVALID_PARAMETER;
    advance();
    m_line.wordLength = wordLength;
    m_line.stopBits = stopBits;
    m_line.parity = parity;
    return FT_OK;
}

FtStatus SimulatedBridge::resetDevice(FtHandle handle)
{
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    dropEverything();
    return FT_OK;
}

FtStatus SimulatedBridge::setLatencyTimer(FtHandle handle, quint8 milliseconds)
{
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    if (milliseconds == 0)
        return FT_INVALID_PARAMETER;
    if (m_latencyHonoured)
        m_latency = std::chrono::milliseconds(milliseconds);
    return FT_OK;
}

FtStatus SimulatedBridge::setTimeouts(FtHandle handle, quint32 readMs, quint32 writeMs)
{
    if (const FtStatus status = check(handle); status != FT_OK)
        return status;
    m_readTimeoutMs = readMs;
    m_writeTimeoutMs = writeMs;
    return FT_OK;
}
