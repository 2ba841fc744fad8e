#pragma once

#include "link/FtdiBridge.h"

#include <QList>

// Presents several backends (the operating system's serial ports, the simulated pedal) as one
// bridge library: listing runs through them in order, and a handle remembers its backend.
class CompositeBridge : public FtdiBridge
{
public:
    // Backends are not owned; they must outlive this object.
    void addBackend(FtdiBridge *backend)
    {
        m_backends.append(backend);
        m_counts.append(0);
    }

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
    FtStatus setLatencyTimer(FtHandle handle, quint8 milliseconds) override;
    QString lastFailureHint() const override;
    QStringList startupNotices() const override;
    QString takeNotice() override;

private:
    // A global index into (backend, index within it); false when out of range.
    bool locate(quint32 index, FtdiBridge *&backend, quint32 &local);
    // Handles carry the backend's position in their top byte.
    FtdiBridge *backendOf(FtHandle handle, FtHandle &inner) const;
    static FtHandle tag(int backendIndex, FtHandle inner);
    FtStatus openOn(int backendIndex, const QByteArray &serial, FtHandle &handle);

    QList<FtdiBridge *> m_backends;
    // Each backend's count as the last deviceCount() found it. Listing by index works on that
    // snapshot, as the bridge library's own list does, so one enumeration serves a whole scan.
    QList<quint32> m_counts;
    FtdiBridge *m_lastUsed = nullptr;
    // The serial number handed out last by serialNumber(), whole: the one a cut name most
    // likely stands for.
    QByteArray m_lastListed;
};
