#pragma once

#include "link/FtdiBridge.h"
#include "sim/SimulatedPedal.h"

#include <QElapsedTimer>

#include <chrono>
#include <deque>
#include <functional>

// A bridge whose far side is a SimulatedPedal in this process. It lists one device and moves
// bytes between the caller and the pedal, either at once (tests) or with the line's real timing
// (benchmarks), computed from a clock on every call rather than by a thread.
//
// The line settings are recorded and checked: a byte sent at a baud rate, word length or
// parity the pedal is not listening with (8N1 for its protocol, 8E1 in its bootloader) never
// reaches it, as a framing or parity error would swallow it. A pseudo-terminal cannot carry
// parity, so only this backend can test the switch between the two.
//
// When the pedal leaves the bus (PedalFaults::dropOffAfter, or unplug()), the bridge behaves as
// an unplugged FTDI device: it lists nothing, opening fails with FT_DEVICE_NOT_FOUND and every
// call on an open handle fails with FT_IO_ERROR, except close.
class SimulatedBridge : public FtdiBridge {
public:
    enum class Timing {
        Instant, // replies are readable as soon as the command is written
        RealLine, // bytes cross the line at its baud rate, replies after a turn-around
    };

    // A bridge starts at the chip's power-on settings; the editor must set the pedal's own.
    struct LineSettings {
        quint32 baudRate = kPowerOnBaudRate;
        quint8 wordLength = 8;
        quint8 stopBits = 0; // 0 one, 2 two
        quint8 parity = 0; // 0 none, 1 odd, 2 even
    };

    static const QByteArray kSerialNumber;
    static const QByteArray kDescription;
    static constexpr quint32 kPedalBaudRate = 115200;
    static constexpr quint32 kPowerOnBaudRate = 9600;
    // The bridge chip's receive buffer, plus the driver's: a host that stops reading loses
    // what comes beyond it.
    static constexpr qsizetype kReceiveQueueLimit = 1 << 20;
    // The pedal's firmware answers a status request in well under a millisecond; the bridge's
    // latency timer (16 ms by default in the FTDI driver) is what the host actually sees.
    static constexpr std::chrono::microseconds kDefaultTurnaround { 16000 };

    SimulatedBridge();

    SimulatedPedal &pedal() { return m_pedal; }
    const SimulatedPedal &pedal() const { return m_pedal; }

    void setTiming(Timing timing) { m_timing = timing; }
    Timing timing() const { return m_timing; }
    // The latency timer the bridge starts at when opened (kDefaultTurnaround, as the chip after
    // power-on) until the host asks for another; every reply waits that long before it is
    // handed over.
    void setTurnaround(std::chrono::nanoseconds turnaround) { m_turnaround = m_latency = turnaround; }
    // Whether the host's request for another latency timer takes effect; off, the bridge keeps
    // its own, as a driver that does not pass the request on.
    void setLatencyRequestsHonoured(bool honoured) { m_latencyHonoured = honoured; }
    // The latency timer in effect now.
    std::chrono::nanoseconds latency() const { return m_latency; }
    // Replaces the clock (nanoseconds, any origin) that real line timing reads; for tests.
    void setClock(std::function<qint64()> nowNs) { m_clock = std::move(nowNs); }

    // Pulls the cable; plugIn() puts it back with the pedal freshly powered up.
    void unplug();
    void plugIn();
    bool isPlugged() const { return m_pedal.isOnBus(); }

    bool isOpen() const { return m_open; }
    // The settings last applied through this bridge. They stay across a close and an open, as
    // the chip keeps them; until the editor sets them the chip runs at 9600 baud, where the
    // pedal hears nothing.
    const LineSettings &lineSettings() const { return m_line; }
    // Bits one byte takes on the line with the current settings: start, data, parity, stop.
    int bitsPerByte() const;
    // Bytes the pedal never heard because the line was set differently from what it expects.
    qint64 lineErrorBytes() const { return m_lineErrorBytes; }
    quint32 readTimeoutMs() const { return m_readTimeoutMs; }
    // Bytes of PedalFaults::stream put on the line so far.
    qint64 streamedBytes() const { return m_streamedTotal; }
    quint32 writeTimeoutMs() const { return m_writeTimeoutMs; }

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
    FtStatus setDataCharacteristics(
        FtHandle handle, quint8 wordLength, quint8 stopBits, quint8 parity) override;
    FtStatus resetDevice(FtHandle handle) override;
    FtStatus setTimeouts(FtHandle handle, quint32 readMs, quint32 writeMs) override;
    FtStatus setLatencyTimer(FtHandle handle, quint8 milliseconds) override;

private:
    // Bytes on their way from the pedal: byte k becomes readable at startNs + (k + 1) * byteNs.
    struct InFlight {
        QByteArray bytes;
        qint64 startNs = 0;
        qint64 byteNs = 0;
    };

    FtStatus open(FtHandle &handle);
    // FT_OK for the open handle of a plugged device, else the status to return.
    FtStatus check(FtHandle handle) const;
    qint64 now() const;
    qint64 byteNs() const;
    bool pedalCanHear() const;
    // Moves bytes whose time has come into the receive queue, and picks up what the pedal
    // sends on its own.
    void advance();
    // Puts the pedal's answer on the line, starting a turn-around after readyNs.
    void schedule(const QList<SimulatedPedal::Segment> &segments, qint64 readyNs, qint64 perByte);
    // Time one byte takes on the line at the pedal's own settings (also in instant timing,
    // where it paces only a pedal that streams without end).
    static constexpr qint64 kPedalByteNs = 10 * 1'000'000'000LL / kPedalBaudRate;
    void dropEverything();

    SimulatedPedal m_pedal;
    Timing m_timing = Timing::Instant;
    std::chrono::nanoseconds m_turnaround = kDefaultTurnaround;
    std::chrono::nanoseconds m_latency = kDefaultTurnaround;
    bool m_latencyHonoured = true;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;

    bool m_open = false;
    FtHandle m_handle = 0;
    FtHandle m_nextHandle = 1;
    LineSettings m_line;
    quint32 m_readTimeoutMs = 0;
    quint32 m_writeTimeoutMs = 0;
    qint64 m_lineErrorBytes = 0;

    QByteArray m_received; // readable now
    std::deque<InFlight> m_inFlight;
    qint64 m_txFreeNs = 0; // when the line towards the pedal is free again
    qint64 m_rxFreeNs = 0; // when the line from the pedal is free again
    qint64 m_streamStartNs = -1; // when the pedal began streaming; -1 while it does not
    qint64 m_streamedBytes = 0;
    qint64 m_streamedTotal = 0;
};
