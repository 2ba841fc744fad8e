#pragma once

#include <QByteArray>
#include <QString>

class UsbTransport;
class MessageExchange;
class ConsoleLog;

// Finding, opening and closing the pedal's bridge. The main window drives these steps and
// shows their results; this class holds the link's state and does the talking.
class DeviceLink
{
public:
    // Messages of the bootloader check.
    static const QString kBootloaderSucceeded;
    static const QString kBootloaderFailed;
    static const QString kOpenFailed;

    DeviceLink(UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log);

    struct Detection
    {
        QString serialNumbers;   // every serial number found, joined with nothing between
        QString lastDescription; // description of the last bridge found; empty with none
        quint32 count = 0;
    };
    // The silent enumeration at start-up: nothing is logged or asked. The last bridge found
    // becomes the one Link opens.
    Detection detectAtStartup();

    // Scan's enumeration, one bridge at a time: count (logged), then each bridge's serial
    // number (logged, and selected for Link) and description.
    quint32 scanCount();
    QString scanBridge(quint32 index);

    // Opens the selected bridge and applies the loaded line settings, logging as it goes;
    // false when the open failed (the transport has told the player).
    bool openAndConfigure();
    // In firmware upgrade mode: switches the line to the bootloader's framing, sends its
    // synchronisation byte and reports whether it acknowledged. Whatever came before the byte
    // is dropped first, so only the answer to it counts.
    bool checkBootloader();
    // Closes the bridge; false when the close failed.
    bool close();

    // Whether the linked pedal is known to wait in its bootloader: its synchronisation byte was
    // acknowledged, and no completed upgrade or new link has happened since.
    bool pedalInBootloader() const { return m_inBootloader; }
    // The upgrade started the new firmware.
    void bootloaderLeft() { m_inBootloader = false; }

    QString SelectedSerialNumber;

    // Whether a pedal is linked, and whether firmware upgrade mode takes its legacy path: read
    // here, changed only by the session (LinkSession).
    bool isLinked() const { return m_linked; }
    bool legacyUpgradeMode() const { return m_legacyUpgradeMode; }

private:
    friend class LinkSession;
    bool m_linked = false;
    bool m_legacyUpgradeMode = false;
    UsbTransport &m_transport;
    MessageExchange &m_exchange;
    ConsoleLog &m_log;
    bool m_inBootloader = false;
};
