#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>

class ConsoleLog;
class LinkSession;
class Dialogs;
class MessageExchange;
class UsbTransport;

// The commands that store or erase pedal-wide settings. Each is built as hex text, logged,
// confirmed where the player must agree, and written. None waits for a reply: the next status
// request shows what the pedal stored.
class SettingsCommands {
public:
    static constexpr quint8 kInstrumentStandard = 0xFF;
    static constexpr quint8 kInstrumentLow = 0xBA;
    static const QString kEraseSettingsI2cAddress; // "50"

    // Questions and log texts.
    static const QString kAskSaveParameters;
    static const QString kAskSetTuning;
    static const QString kAskChangeInstrument;
    static const QString kEraseSettingsWarning;
    static const QString kLogStoreSettings;
    static const QString kLogTuning;
    static const QString kLogChecksum;
    static const QString kLogMidiChannel;
    static const QString kLogErase;
    static const QString kAskUploadTuningData;
    static const QString kLogTuningData;
    static const QString kLogTuningBytes;

    // "03" and the nine stored words (Input Level to Noise Gate Threshold), 8 digits each.
    static QString storeSettingsText(const std::array<quint32, 9> &words);
    // "09", the tuning number and the semitones as a two's-complement byte.
    static QString tuningText(quint8 tuning, qint8 semitones);
    // The channel digits for a MIDI item's caption: "00" for "OMNI", else the number in hex.
    static QString midiChannelDigits(const QString &caption);
    // "0F", the code, its five fixed bytes and the exclusive-or of the seven.
    static QString instrumentText(quint8 code);
    // The exclusive-or of the first count digit pairs of text.
    static quint8 HexTextChecksum(const QString &text, int count);
    static QString storeBypassText(bool store);
    static QString rangeLimitText(bool on);
    static QString eraseText(const QString &i2cAddress);

    SettingsCommands(UsbTransport &transport, MessageExchange &exchange, LinkSession &session,
        ConsoleLog &log, Dialogs &dialogs);

    // Each returns whether the command was written.
    bool SaveParameters(const std::array<quint32, 9> &words);
    bool SetTuning(quint8 tuning, qint8 semitones);
    bool SetMidiChannel(const QString &caption);
    // The instrument code was chosen (check marks and "Instrument.txt" are the caller's).
    bool ChangeInstrument(quint8 code);
    bool ChangeStoreBypassStatus(bool store);
    bool RangeLimit(bool on);
    // Erase Settings: the warning, then the erase at "50".
    bool EraseSettings();
    // Upload Tuning Data: the table, bypass on 400 ms before it, then the 641-byte command.
    // Whether the pedal was bypassed on the way (the table goes to a bypassed pedal, which
    // stays bypassed), and whether the table itself went out.
    struct TuningUpload {
        bool bypassed = false;
        bool sent = false;
    };
    TuningUpload UploadTuningData();
    // The erase itself, without a question (the debug console's Erase E2P asks its own).
    bool EraseEEPROM(const QString &i2cAddress);

private:
    struct Sending {
        QString question = {}; // empty: no confirmation
        bool purge = false;
        std::chrono::milliseconds pause { 0 };
        QString logAfterConfirm = {}; // logged once the player agreed
    };
    // Converts text into bytes of its own, asks, and writes exactly those bytes. Nothing is
    // sent while another exchange waits for its reply, after a No, or when the link was closed
    // while the question was open.
    bool send(const QString &text, const Sending &how);

    UsbTransport &m_transport;
    MessageExchange &m_exchange;
    LinkSession &m_session;
    ConsoleLog &m_log;
    Dialogs &m_dialogs;
};
