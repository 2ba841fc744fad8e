#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class UsbTransport;
class ConsoleLog;
class Dialogs;

// Turns command text into bytes on the line, and bytes from the pedal back into values:
// the decoded read of a status reply, the raw read of a bootloader answer and the periodic
// read that drains whatever the pedal sends on its own.
class MessageExchange : public QObject {
    Q_OBJECT
public:
    enum LineMode { NormalLine = 0, BootloaderLine = 2 };

    // How a wait for the pedal ended.
    enum class ReplyOutcome {
        Received, // bytes came and were read
        TimedOut, // nothing came within the time limit
        QueryFailed, // the bridge's queue-status call failed (pedal unplugged, port gone)
        Unreadable, // bytes came but could not be decoded (the player was told)
        Overflow, // more bytes came than any reply holds (the player was told)
        Interrupted, // the link was closed during the wait; nothing more is said
    };

    struct DecodedReply {
        ReplyOutcome outcome = ReplyOutcome::TimedOut;
        int valueCount = 0; // values decoded from this reply
        // Unreadable, and nothing but the bootloader's refusal (0x1F): the pedal waits in its
        // bootloader. Nothing was said; the caller decides.
        bool bootloaderRefusal = false;
    };

    struct RawReply {
        ReplyOutcome outcome = ReplyOutcome::TimedOut;
        QString text;
    };

    static constexpr int kPollIntervalMs = 50;
    // The most a status reply can take: 102 numbers of at most three digits, each with CR and
    // LF, make 510 bytes; a pedal that sends far more is not sending a status reply.
    static constexpr int kMaxReplyBytes = 4096;

    // Messages of the decoded read.
    static const QString kUnreadableReply; // %1: the number that could not be read
    static const QString kNotDigits; // %1: the first byte that is no digit
    // What a bootloader answers to a command it does not take.
    static constexpr char kBootloaderNack = 0x1F;
    static const QString kReplyOverflow;

    // Held by an operation that waits for the pedal's reply, from its command to the reply's
    // end. While one is held no other exchange may start: the waits let the player's clicks
    // run, and a second request would take the first one's reply.
    class Busy {
    public:
        explicit Busy(MessageExchange &exchange) : m_exchange(exchange)
        {
            if (m_exchange.m_busy++ == 0)
                m_exchange.m_interrupted = false;
        }
        ~Busy() { --m_exchange.m_busy; }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        MessageExchange &m_exchange;
    };
    bool isBusy() const { return m_busy > 0; }
    // Ends the exchange in progress quietly (Unlink closes the line under it); nothing when
    // none runs.
    void interruptWait()
    {
        if (m_busy > 0)
            m_interrupted = true;
    }
    bool wasInterrupted() const { return m_interrupted; }

    MessageExchange(
        UsbTransport &transport, ConsoleLog &log, Dialogs &dialogs, QObject *parent = nullptr);

    // Whether text is non-empty pairs of hexadecimal digits.
    static bool isHexCommand(const QString &text);
    // Converts the digit pairs of text into the start of buffer; returns the bytes converted,
    // stopping at the first pair that is not two hexadecimal digits.
    static int hexToBytes(const QString &text, QByteArray &buffer);

    // Converts the command text into TransmitBuffer and writes it. Text that is not pairs of
    // hexadecimal digits is refused with a message and nothing is written; returns whether
    // the command was written.
    bool SendHexCommand(const QString &text);

    // Fills the transport's line state (not applied until the caller sets it on the device).
    void LoadLineSettings(LineMode mode);

    // Waits up to the limit for a status reply, reads all of it and decodes it into
    // received_bytes_array. When the caller knows how many values come (expectedValues > 0) the
    // read goes on until that many numbers have been closed by their CR, or the limit passes,
    // however the pedal pauses; otherwise a reply is whole when the line falls quiet after a
    // line end. A reply holding anything but digits, CR and LF is refused whole.
    DecodedReply ReadDecodedReply(std::chrono::milliseconds limit, int expectedValues = 0);
    // Waits up to the limit for an answer and returns it as text; in firmware upgrade mode the
    // text is the first byte in two hexadecimal digits ("79").
    RawReply ReadRawReply(std::chrono::milliseconds limit);
    // One tick of the periodic read.
    void PollIncoming();

    // Decodes the bytes of one reply (numbers in ASCII decimal, ended by CR, separated by LF)
    // into values. Returns false, with the offending text in badText, when a number cannot be
    // read; values then holds what was decoded before it.
    static bool decodeReply(const QByteArray &reply, QByteArray &values, QString &badText);
    // Whether the reply holds only digits, CR and LF; otherwise bad holds the first other byte
    // as the player should see it.
    static bool holdsOnlyDigits(const QByteArray &reply, QString &bad);

    // The values of the last decoded status reply, in the order they came.
    QByteArray received_bytes_array;
    // Set while the pedal is in firmware upgrade mode: reads do not pause, raw reads answer in
    // hexadecimal. The editor changes it through its LinkSession.
    bool firmwareUpgradeMode() const { return m_firmwareUpgradeMode; }
    void setFirmwareUpgradeMode(bool on) { m_firmwareUpgradeMode = on; }
    // The periodic read every 50 ms, off until Link (LinkSession turns it on and off).
    bool isPolling() const { return m_pollTimer.isActive(); }
    void startPolling() { m_pollTimer.start(); }
    void stopPolling() { m_pollTimer.stop(); }

    UsbTransport &transport() { return m_transport; }

private:
    bool m_firmwareUpgradeMode = false;
    QTimer m_pollTimer;
    // Waits for the first byte of a reply; Received, TimedOut or QueryFailed.
    ReplyOutcome waitForReply(std::chrono::milliseconds limit);
    // Reads until the reply is complete, the deadline passes (checked on every turn, however
    // fast bytes come), the line is lost or the wait is interrupted; returns the bytes of this
    // reply only. complete(), when given, says whether the bytes so far make a whole reply once
    // nothing more comes; whole(), when given, says they certainly do, and ends the read at
    // once. Without complete() only whole() or the deadline end the read. More than maxBytes
    // ends it with Overflow.
    struct Gathered {
        QByteArray bytes;
        ReplyOutcome outcome = ReplyOutcome::Received;
    };
    Gathered gatherReply(std::chrono::milliseconds limit, std::chrono::milliseconds pause,
        qsizetype maxBytes, const std::function<bool(const QByteArray &)> &complete,
        const std::function<bool(const QByteArray &)> &whole = {});
    // Received when reply, gathered by its count of numbers, holds exactly expectedValues
    // numbers and nothing follows it on the line for a quiet gap; Overflow when more came, or
    // how the wait ended.
    ReplyOutcome checkStandsAlone(const QByteArray &reply, int expectedValues);
    // Whether the wait must end without a reply: interrupted, or the line is gone.
    std::optional<ReplyOutcome> waitEnded() const;

    UsbTransport &m_transport;
    ConsoleLog &m_log;
    Dialogs &m_dialogs;
    int m_busy = 0;
    bool m_interrupted = false;
};
