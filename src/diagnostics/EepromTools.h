#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class ConsoleLog;
class LinkSession;
class Dialogs;
class MessageExchange;
class SettingsCommands;
class UsbTransport;

// The debug console's pedal tools: read the EEPROM into the log, erase it, and write one raw
// parameter word. They ask nothing and show their results as log lines.
class EepromTools {
public:
    static constexpr quint8 kDumpMarker = 0xAB;
    static constexpr int kEepromBytes = 16384;
    // The marker and the EEPROM's bytes.
    static constexpr int kDumpBytes = 1 + kEepromBytes;
    // The dump takes about 1.42 s at 115,200 baud (10 bits a byte); this leaves room for a
    // pedal that pauses while it reads its memory, and is the most the player waits for one.
    static constexpr std::chrono::milliseconds kDumpLimit { 4000 };

    static const QString kDefaultAddress; // "50", when no address is chosen
    static const QString kLogBytesRead; // "num of bytes read: "
    static const QString kDumpCutShort; // %1 bytes of %2 came
    static const QString kBusy; // %1: the tool's caption
    static const QString kNotWritten; // %1: the command text
    static const QString kRawSendRefused; // the boxes are not 4 and 8 hex digits
    static const QString kReadCaption;
    static const QString kEraseCaption;
    static const QString kSendCaption;

    EepromTools(UsbTransport &transport, MessageExchange &exchange, LinkSession &session,
        SettingsCommands &settings, ConsoleLog &log, Dialogs &dialogs);

    // "0C", the I2C address and four zero bytes.
    static QString readText(const QString &address);
    // "01", the 4-digit address and the 8-digit word; nothing unless both boxes are exactly that
    // many hexadecimal digits.
    static std::optional<QString> rawSendText(const QString &address, const QString &data);

    // Asks the pedal for its EEPROM and logs the dump, one line per byte received, once all of
    // it has come or the limit has passed. Events run while it waits; the periodic read stays
    // off meanwhile so that it cannot take the dump's bytes. Returns the bytes of the dump
    // received, the marker included (0 when none came or nothing was sent).
    int ReadEEPROM(const QString &address);
    // The dump the last read gathered, the marker included.
    const QByteArray &lastDump() const { return m_lastDump; }
    // The lines a dump is logged as, one per EEPROM byte received: "0: FF".
    static QStringList dumpLines(const QByteArray &dump);
    // Bytes of the dump received so far, as they come.
    std::function<void(int)> onDumpProgress;

    // The erase command for the address, without a question. With no pedal linked nothing is
    // sent, and the player is told so.
    bool EraseEEPROM(const QString &address);
    // The raw parameter write. Boxes that are not 4 and 8 hexadecimal digits are refused with
    // a message.
    bool SendRaw(const QString &address, const QString &data);

private:
    // Logs why a tool did nothing while another exchange waits for the pedal's reply.
    bool refusedWhileBusy(const QString &caption);
    // Reads until the dump is whole, the limit passes or the link goes; the dump starts at the
    // first marker that comes.
    QByteArray gatherDump();
    void printDump(const QByteArray &dump);

    UsbTransport &m_transport;
    MessageExchange &m_exchange;
    LinkSession &m_session;
    SettingsCommands &m_settings;
    ConsoleLog &m_log;
    Dialogs &m_dialogs;
    QByteArray m_lastDump;
};
