#pragma once

#include "firmware/FirmwareImage.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ConsoleLog;
class MessageExchange;
class UsbTransport;

// Talks to the microcontroller's serial bootloader (STMicroelectronics' AN3155) through the
// transport, with the line already at 8E1: erase, Write Memory in 256-byte chunks, the
// firmware's version record, read-back and Go. Every answer is waited for up to a limit of its
// own; a NACK or a missing answer is retried after resynchronising, and a step that still fails
// ends with a result that names it.
class BootloaderClient {
public:
    static constexpr quint8 kAck = 0x79;
    static constexpr quint8 kNack = 0x1F;
    static constexpr quint8 kWriteMemory = 0x31;
    static constexpr quint8 kReadMemory = 0x11;
    static constexpr quint8 kErase = 0x43;
    static constexpr quint8 kGo = 0x21;
    // Tries of one step before the upgrade gives up on it.
    static constexpr int kAttempts = 3;
    // Filler bytes a resynchronisation may send: enough to complete the longest packet the part
    // can be waiting for (a Write Memory data block: N, 256 bytes, checksum) plus a command.
    static constexpr int kResyncFillers = 260;

    // How long each answer may take.
    struct Limits {
        // A command or address acknowledge: the part answers within microseconds once the byte
        // is in; stm32flash waits at most a second for any acknowledge of this kind.
        std::chrono::milliseconds command { 1000 };
        // A chunk's acknowledge: 128 half-words at 70 us at most (datasheet) is 9 ms; stm32flash
        // allows a second for a block write (STM32_BLKWRITE_TIMEOUT).
        std::chrono::milliseconds chunkWrite { 1000 };
        // A global erase: 40 ms at most for this part's 128 KB (datasheet tME); parts with more
        // flash take seconds, which is why stm32flash allows 35 s. Five seconds is a wide margin
        // for this part without leaving the player long in front of a silent one.
        std::chrono::milliseconds globalErase { 5000 };
        // How long resynchronisation waits after each filler byte for the part to answer: an
        // answer on a USB bridge comes within its 16 ms latency timer.
        std::chrono::milliseconds resyncTurn { 20 };
    };

    enum class Step { Erase, Write, VersionRecord, ReadBack, Go };
    enum class Outcome {
        Done,
        Failed, // a step was not acknowledged after every attempt
        Mismatch, // read-back found other bytes than were written
        Stopped, // the player asked to stop; ended between steps
        LineLost, // the pedal vanished; the transport has told the player
        Interrupted, // the link was closed under the upgrade
    };
    struct Result {
        Outcome outcome = Outcome::Done;
        Step step = Step::Erase;
        int chunk = -1; // the chunk concerned, when there is one
        bool ok() const { return outcome == Outcome::Done; }
    };

    BootloaderClient(UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log);

    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }

    static quint8 AddressChecksum(quint32 address);
    quint8 DataChecksum(int chunk, quint8 lengthByte) const;

    // The steps of an upgrade, in their order.
    Result SendEraseCommand();
    Result WriteAllChunks();
    Result WriteVersionRecord(int version);
    // Reads every chunk and the version record back and compares them with what was written.
    Result ReadBackAll(int version);
    Result SendGoCommand();

    // Waits for one answer byte and logs it; "79", "1F", another byte in two hexadecimal
    // digits, or empty when nothing came within the limit.
    QString WaitBootloaderReply(std::chrono::milliseconds limit);
    // Write Memory and the address block for BootloaderAddress; true when both were
    // acknowledged.
    bool SendWriteCommand();
    // Read Memory of 1 to 256 bytes; nothing when the part did not answer in full.
    std::optional<QByteArray> readMemory(quint32 address, int length);
    // Brings the part back to waiting for a command after a lost or garbled exchange.
    bool resync();

    // Forgets whatever the part sent before: answers from an earlier connection or run.
    void dropInput();

    // Asks the steps to end at the next chunk.
    void requestStop() { m_stopRequested = true; }
    void clearStop() { m_stopRequested = false; }
    bool stopRequested() const { return m_stopRequested; }

    // The progress of the writes and then of the read-back, in chunks.
    std::function<void(int)> onProgress;
    // Called before each chunk is written (tests pull cables here).
    std::function<void(int)> onChunk;

    FirmwareImage image;
    quint32 BootloaderAddress = FirmwareImage::kFlashStart;
    // Attempts the last step took; the message names them.
    int attemptsMade() const { return m_attempts; }

private:
    // Whether the operation must end now: the line was lost or closed.
    std::optional<Outcome> ended() const;
    void send(const QByteArray &bytes);
    void sendByte(quint8 byte) { send(QByteArray(1, char(byte))); }
    // The next byte from the part within the limit.
    std::optional<quint8> nextByte(std::chrono::milliseconds limit);
    bool writeBlock(const QByteArray &data, bool singleBytes, std::chrono::milliseconds limit);
    // One chunk or the record: the write with retries; a lost answer is settled by reading
    // back before writing again, since flash takes no second write.
    Result writeWithRetries(
        Step step, int chunk, quint32 address, const QByteArray &data, bool singleBytes);
    Result failure(Outcome outcome, Step step, int chunk) const;
    void applyBootloaderLine();

    UsbTransport &m_transport;
    MessageExchange &m_exchange;
    ConsoleLog &m_log;
    Limits m_limits;
    QByteArray m_input; // bytes read but not yet taken
    bool m_stopRequested = false;
    int m_attempts = 0;
};
