/*
 * Wraps another bridge held by reference, so that bridge must outlive the wrapper. Every
 * operation, including setLatencyTimer and lastFailureHint, passes straight through with its
 * arguments and status unchanged. The one added step is in write, where beforeWrite sees a copy of
 * the bytes before the wrapped bridge does. A test can use this to time each write, or to queue
 * the far side's answer before the write itself lands.
 */
#pragma once

#include "link/FtdiBridge.h"

#include <QByteArray>

#include <functional>

// Passes every call to another bridge; beforeWrite, when set, sees each write just before the
// far side does (to note its time, or to make the far side say something first).
class ForwardingBridge : public FtdiBridge {
public:
    explicit ForwardingBridge(FtdiBridge &bridge) : m_bridge(bridge) { }
    std::function<void(const QByteArray &)> beforeWrite;

    FtStatus deviceCount(quint32 &count) override { return m_bridge.deviceCount(count); }
    FtStatus serialNumber(quint32 i, QByteArray &s) override { return m_bridge.serialNumber(i, s); }
    FtStatus description(quint32 i, QByteArray &d) override { return m_bridge.description(i, d); }
    FtStatus openBySerialNumber(const QByteArray &s, FtHandle &h) override
    {
        return m_bridge.openBySerialNumber(s, h);
    }
    FtStatus openByIndex(quint32 i, FtHandle &h) override { return m_bridge.openByIndex(i, h); }
    FtStatus close(FtHandle h) override { return m_bridge.close(h); }
    FtStatus queueStatus(FtHandle h, quint32 &q) override { return m_bridge.queueStatus(h, q); }
    FtStatus read(FtHandle h, char *b, quint32 c, quint32 &g) override
    {
        return m_bridge.read(h, b, c, g);
    }
    FtStatus write(FtHandle h, const char *b, quint32 c, quint32 &w) override
    {
        // beforeWrite sees all c bytes and runs even when the wrapped write then fails or writes
        // fewer of them.
        if (beforeWrite)
            beforeWrite(QByteArray(b, c));
        return m_bridge.write(h, b, c, w);
    }
    FtStatus purge(FtHandle h, quint32 m) override { return m_bridge.purge(h, m); }
    FtStatus setBaudRate(FtHandle h, quint32 b) override { return m_bridge.setBaudRate(h, b); }
    FtStatus setDataCharacteristics(FtHandle h, quint8 w, quint8 s, quint8 p) override
    {
        return m_bridge.setDataCharacteristics(h, w, s, p);
    }
    FtStatus resetDevice(FtHandle h) override { return m_bridge.resetDevice(h); }
    FtStatus setTimeouts(FtHandle h, quint32 r, quint32 w) override
    {
        return m_bridge.setTimeouts(h, r, w);
    }
    FtStatus setLatencyTimer(FtHandle h, quint8 ms) override
    {
        return m_bridge.setLatencyTimer(h, ms);
    }
    // The hint passes through, so a failure reported through the wrapper reads the same as the
    // wrapped bridge's own.
    QString lastFailureHint() const override { return m_bridge.lastFailureHint(); }

private:
    FtdiBridge &m_bridge;
};
