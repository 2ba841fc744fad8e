/*
 * Drives the part's serial bootloader byte by byte over the USB transport. Each step sends a
 * command byte and its complement, then an address block or data, and reads one answer byte per
 * stage through nextByte, which buffers whatever the transport has queued in m_input. A NACK or a
 * missing answer leads to resync, which pushes filler bytes until the part answers, and the step
 * is tried again up to kAttempts times. Those tries are counted in the shared m_attempts that
 * attemptsMade reports. ended is checked after each exchange, so a lost or closed line ends a step
 * at once with its own outcome.
 */
#include "firmware/BootloaderClient.h"
#include "platform/HexText.h"

#include "log/ConsoleLog.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Wait.h"

using namespace std::chrono_literals;

namespace {

// Sleep between two looks at the receive queue while an answer is awaited. An answer comes
// within a millisecond or two of its command; 4 ms turns would double the time of an upgrade.
constexpr std::chrono::microseconds kAnswerTurnSleep { 200 };
// After a failed exchange, late bytes of it are let in and dropped for this long.
constexpr std::chrono::milliseconds kSettle { 20 };



// Builds the five-byte address packet: the address most significant byte first, then the XOR of
// those four bytes. For 0x08000000 it is 08 00 00 00 08.
QByteArray addressBlock(quint32 address)
{
    QByteArray block;
    for (int shift = 24; shift >= 0; shift -= 8)
        block.append(char(quint8(address >> shift)));
    block.append(char(BootloaderClient::AddressChecksum(address)));
    return block;
}

} // namespace

BootloaderClient::BootloaderClient(
    UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log)
    : m_transport(transport), m_exchange(exchange), m_log(log)
{
}

quint8 BootloaderClient::AddressChecksum(quint32 address)
{
    // The final cast keeps only the low byte of the XOR, which is the XOR of the four address
    // bytes. For 0x0801FC00 it is 08 ^ 01 ^ FC ^ 00 = 0xF5.
    return quint8((address >> 24) ^ (address >> 16) ^ (address >> 8) ^ address);
}

quint8 BootloaderClient::DataChecksum(int chunk, quint8 lengthByte) const
{
    // Starts from the length byte and folds in every byte of the chunk, the same sum writeBlock
    // builds for a data block. chunk must be a valid index into ChunkBytes.
    quint8 sum = lengthByte;
    for (const char c : image.ChunkBytes.at(chunk))
        sum ^= quint8(c);
    return sum;
}

std::optional<BootloaderClient::Outcome> BootloaderClient::ended() const
{
    // An interrupted link is reported ahead of a lost line when both hold. An empty result means
    // the exchange may go on.
    if (m_exchange.wasInterrupted())
        return Outcome::Interrupted;
    if (m_transport.lineLost())
        return Outcome::LineLost;
    return std::nullopt;
}

void BootloaderClient::send(const QByteArray &bytes)
{
    m_transport.WriteBytes(bytes);
}

std::optional<quint8> BootloaderClient::nextByte(std::chrono::milliseconds limit)
{
    // The transport is asked only when the buffer is empty, so bytes left from an earlier read are
    // handed out first, one per call, without waiting.
    if (m_input.isEmpty()) {
        Wait::until(
            [this] {
                // Returning true on an ended line stops the wait at once. The empty buffer then
                // gives nullopt, and the caller checks ended.
                if (ended())
                    return true;
                // A failed queue query or an empty queue counts as not yet answered, so the wait
                // goes on.
                if (m_transport.GetFTDeviceQueueStatus() != FT_OK || m_transport.QueuedBytes == 0)
                    return false;
                // Reads up to one transport buffer and keeps every byte, so an answer and anything
                // after it are taken from m_input by later calls.
                const quint32 n = m_transport.ReadFTDevice(UsbTransport::kBufferSize);
                m_input.append(m_transport.ReceiveBuffer.constData(), n);
                return n > 0;
            },
            limit, kAnswerTurnSleep);
    }
    // Still empty after the wait: nothing came within limit, or the line ended.
    if (m_input.isEmpty())
        return std::nullopt;
    const quint8 byte = quint8(m_input.at(0));
    m_input.remove(0, 1);
    return byte;
}

void BootloaderClient::dropInput()
{
    // Both the local buffer and the transport's receive side are emptied, so the next byte read is
    // one sent after this call.
    m_input.clear();
    m_transport.PurgeFTDeviceRX();
}

QString BootloaderClient::WaitBootloaderReply(std::chrono::milliseconds limit)
{
    const std::optional<quint8> byte = nextByte(limit);
    // Two hexadecimal digits, so 0x79 becomes "79", the text callers compare against. No byte
    // gives an empty string that matches neither answer.
    const QString reply = byte ? hexText(*byte, 2) : QString();
    m_log.ConsoleAppend(QStringLiteral("received: ") + reply);
    if (byte == kAck)
        m_log.ConsoleAppend(QStringLiteral("ACK"));
    else if (byte == kNack)
        m_log.ConsoleAppend(QStringLiteral("NOT ACK"));
    return reply;
}

void BootloaderClient::applyBootloaderLine()
{
    // The two setters below take no values, so they run after LoadLineSettings has chosen the
    // bootloader line.
    m_exchange.LoadLineSettings(MessageExchange::BootloaderLine);
    m_transport.SetFTDeviceBaudRate();
    m_transport.SetFTDeviceDataCharacteristics();
    // Any notice the bridge produced while being set up is shown once in the console.
    if (const QString notice = m_transport.bridge().takeNotice(); !notice.isEmpty())
        m_log.ConsolePrint(notice);
}

bool BootloaderClient::resync()
{
    // A dead line cannot be resynchronised. false tells the caller to look at ended.
    if (ended())
        return false;
    m_log.ConsolePrint(QStringLiteral("resynchronising with the bootloader"));
    // The line may have been set otherwise meanwhile; the part only hears 8E1.
    applyBootloaderLine();
    // Lets late bytes of the failed exchange arrive before they are dropped, so none is taken for
    // an answer to a filler.
    Wait::pause(kSettle);
    dropInput();
    // 0xFF completes whatever packet the part is in without harm: as a command pair it is
    // refused, as an address its checksum fails, as a data block it writes erased bytes, as an
    // erase count it asks for a checksum 0x00 it does not get. Whatever the part answers, it
    // is then waiting for a command.
    for (int i = 0; i < kResyncFillers; ++i) {
        // Any answer means the part finished its packet. The pause and drop then discard its
        // further answers, so the next step starts with empty input.
        sendByte(0xFF);
        if (nextByte(m_limits.resyncTurn)) {
            Wait::pause(kSettle);
            dropInput();
            return true;
        }
        // Checked after each silent filler so that a vanished line does not cost all 260 turns,
        // 5.2 s at the default 20 ms resyncTurn.
        if (ended())
            return false;
    }
    // A part that was restarted meanwhile waits for its synchronisation byte.
    sendByte(0x7F);
    // Only an ACK to the synchronisation byte counts. A NACK or silence returns false.
    const bool synced = nextByte(m_limits.command) == kAck;
    dropInput();
    return synced;
}

bool BootloaderClient::SendWriteCommand()
{
    m_log.ConsolePrint(QStringLiteral("SEND WRITE COMMAND"));
    // The pair is 0x31 and its complement 0xCE; the part acknowledges it before it takes an
    // address.
    sendByte(kWriteMemory);
    sendByte(quint8(~kWriteMemory));
    // An empty or "1F" reply ends the call before the address is sent.
    if (WaitBootloaderReply(m_limits.command) != QLatin1String("79"))
        return false;
    m_log.ConsolePrint(QStringLiteral("SEND ADDRESS + CHECKSUM"));
    m_log.ConsolePrint(QStringLiteral("Address: ") + hexText(BootloaderAddress, 8));
    m_log.ConsolePrint(
        QStringLiteral("address checksum: ") + hexText(AddressChecksum(BootloaderAddress), 2));
    // The address comes from BootloaderAddress, so callers set that field before calling.
    send(addressBlock(BootloaderAddress));
    return WaitBootloaderReply(m_limits.command) == QLatin1String("79");
}

BootloaderClient::Result BootloaderClient::failure(Outcome outcome, Step step, int chunk) const
{
    // chunk is -1 for steps not tied to a chunk.
    Result result;
    result.outcome = outcome;
    result.step = step;
    result.chunk = chunk;
    return result;
}

BootloaderClient::Result BootloaderClient::SendEraseCommand()
{
    m_log.ConsoleAppend(QStringLiteral("Start Erase Command"));
    // m_attempts is a member so attemptsMade can report it afterwards. When every try fails, the
    // loop leaves it at kAttempts + 1, which the reset after the loop sets back to 3.
    for (m_attempts = 1; m_attempts <= kAttempts; ++m_attempts) {
        // Every try after the first begins with resync. A failed resync on a live line spends the
        // attempt without sending anything.
        if (m_attempts > 1 && !resync()) {
            if (const auto end = ended())
                return failure(*end, Step::Erase, -1);
            continue;
        }
        // kErase and its complement, 0x43 and 0xBC.
        send(QByteArray("\x43\xBC", 2));
        const QString first = WaitBootloaderReply(m_limits.command);
        if (const auto end = ended())
            return failure(*end, Step::Erase, -1);
        if (first != QLatin1String("79"))
            continue;
        // 0xFF with 0x00 as its checksum. Its answer is waited for with the globalErase limit
        // rather than the command limit.
        send(QByteArray("\xFF\x00", 2));
        const QString second = WaitBootloaderReply(m_limits.globalErase);
        if (const auto end = ended())
            return failure(*end, Step::Erase, -1);
        if (second == QLatin1String("79"))
            return {};
    }
    m_attempts = kAttempts;
    return failure(Outcome::Failed, Step::Erase, -1);
}

bool BootloaderClient::writeBlock(
    const QByteArray &data, bool singleBytes, std::chrono::milliseconds limit)
{
    // Write Memory takes the count minus one, so data must hold 1 to 256 bytes: 256 gives 0xFF,
    // the 8-byte version record 0x07.
    const quint8 lengthByte = quint8(data.size() - 1);
    quint8 checksum = lengthByte;
    for (const char c : data)
        checksum ^= quint8(c);
    if (singleBytes) {
        // The version record goes out a byte a write, as the firmware's own tools send it.
        sendByte(lengthByte);
        for (const char c : data)
            sendByte(quint8(c));
        sendByte(checksum);
    } else {
        m_log.ConsolePrint(QStringLiteral("SEND N BYTE + DATA + CHECKSUM"));
        m_log.ConsolePrint(QStringLiteral("N_byte: ") + hexText(lengthByte, 2));
        sendByte(lengthByte);
        m_log.ConsolePrint(QStringLiteral("chunk size: %1").arg(data.size()));
        // The chunk goes out in one transport write, unlike the record.
        send(data);
        m_log.ConsolePrint(QStringLiteral("data checksum: ") + hexText(checksum, 2));
        sendByte(checksum);
    }
    return WaitBootloaderReply(limit) == QLatin1String("79");
}

BootloaderClient::Result BootloaderClient::writeWithRetries(
    Step step, int chunk, quint32 address, const QByteArray &data, bool singleBytes)
{
    for (m_attempts = 1; m_attempts <= kAttempts; ++m_attempts) {
        if (m_attempts > 1) {
            m_log.ConsolePrint(QStringLiteral("retrying the write at 0x") + hexText(address, 8));
            if (!resync()) {
                if (const auto end = ended())
                    return failure(*end, step, chunk);
                continue;
            }
            // The part may have written the data and lost only its answer. Flash takes no
            // second write, so look first: written is done, erased is written again.
            if (const std::optional<QByteArray> back = readMemory(address, int(data.size()))) {
                if (*back == data)
                    return {};
                // Bytes that are neither the data nor all 0xFF end with Mismatch rather than
                // another write. All 0xFF falls through to writing again.
                if (back->count(char(0xFF)) != back->size())
                    return failure(Outcome::Mismatch, step, chunk);
            } else if (const auto end = ended()) {
                return failure(*end, step, chunk);
            } else if (!resync()) {
                continue;
            }
        }
        // SendWriteCommand sends BootloaderAddress, so the target is set here on each attempt.
        BootloaderAddress = address;
        const bool commandTaken = SendWriteCommand();
        if (const auto end = ended())
            return failure(*end, step, chunk);
        // A refused or unanswered command spends the attempt; the next one begins with resync.
        if (!commandTaken)
            continue;
        const bool written = writeBlock(data, singleBytes, m_limits.chunkWrite);
        if (const auto end = ended())
            return failure(*end, step, chunk);
        if (written)
            return {};
    }
    m_attempts = kAttempts;
    return failure(Outcome::Failed, step, chunk);
}

BootloaderClient::Result BootloaderClient::WriteAllChunks()
{
    m_log.ConsoleAppend(QStringLiteral("Start Write Command"));
    m_log.ConsoleAppend(QString());
    // Each write sets this again from chunkAddress; it is also moved past each chunk once that
    // chunk is written.
    BootloaderAddress = FirmwareImage::kFlashStart;
    for (int i = 0; i < image.ChunkCount; ++i) {
        // A stop is honoured only between chunks, never within a write. The result names the chunk
        // not yet written.
        if (m_stopRequested)
            return failure(Outcome::Stopped, Step::Write, i);
        // Reports chunks already done, so chunk 0 reports 0, and the loop ends by reporting
        // ChunkCount.
        if (onProgress)
            onProgress(i);
        if (onChunk)
            onChunk(i);
        if (const auto end = ended())
            return failure(*end, Step::Write, i);
        // Chunk 3 goes to 0x08000300.
        const quint32 address = FirmwareImage::chunkAddress(i);
        const Result result
            = writeWithRetries(Step::Write, i, address, image.ChunkBytes.at(i), false);
        if (!result.ok())
            return result;
        BootloaderAddress = address + quint32(image.ChunkBytes.at(i).size());
        m_log.ConsolePrint(QString());
    }
    if (onProgress)
        onProgress(image.ChunkCount);
    return {};
}

BootloaderClient::Result BootloaderClient::WriteVersionRecord(int version)
{
    if (m_stopRequested)
        return failure(Outcome::Stopped, Step::VersionRecord, -1);
    // Eight zero bytes with the version in the last one, cut to eight bits: version 12 ends in 0C.
    QByteArray record(8, '\0');
    record[7] = char(quint8(version));
    // -1 as chunk marks the record, which goes out one byte per write.
    return writeWithRetries(
        Step::VersionRecord, -1, FirmwareImage::kVersionRecordAddress, record, true);
}

std::optional<QByteArray> BootloaderClient::readMemory(quint32 address, int length)
{
    // The command pair 0x11 and 0xEE, the address block, and the count pair are each acknowledged
    // before the next is sent. length must be 1 to 256.
    sendByte(kReadMemory);
    sendByte(quint8(~kReadMemory));
    if (nextByte(m_limits.command) != kAck)
        return std::nullopt;
    send(addressBlock(address));
    if (nextByte(m_limits.command) != kAck)
        return std::nullopt;
    // For 256 bytes the pair is FF 00; for 8 it is 07 F8.
    const quint8 lengthByte = quint8(length - 1);
    QByteArray lengthPair(1, char(lengthByte));
    lengthPair.append(char(quint8(~lengthByte)));
    send(lengthPair);
    if (nextByte(m_limits.command) != kAck)
        return std::nullopt;
    QByteArray data;
    // Data follows the last ACK unframed. Each byte may take up to the command limit, and one gap
    // longer than that drops the whole read.
    while (data.size() < length) {
        const std::optional<quint8> byte = nextByte(m_limits.command);
        if (!byte)
            return std::nullopt;
        data.append(char(*byte));
    }
    return data;
}

BootloaderClient::Result BootloaderClient::ReadBackAll(int version)
{
    // Built as WriteVersionRecord builds it, so the comparison checks the same bytes.
    QByteArray record(8, '\0');
    record[7] = char(quint8(version));
    // One row per chunk plus a last row for the version record.
    const int rows = image.ChunkCount + 1;
    for (int i = 0; i < rows; ++i) {
        if (m_stopRequested)
            return failure(Outcome::Stopped, Step::ReadBack, i);
        // Continues from ChunkCount, where the writes ended, so the final report is 2 * ChunkCount
        // + 1, the maximum FirmwareUpgrade sets when read-back is asked.
        if (onProgress)
            onProgress(image.ChunkCount + i);
        const bool isRecord = i == image.ChunkCount;
        const quint32 address
            = isRecord ? FirmwareImage::kVersionRecordAddress : FirmwareImage::chunkAddress(i);
        const QByteArray &expected = isRecord ? record : image.ChunkBytes.at(i);
        std::optional<QByteArray> back;
        // Reads are retried until one returns data or kAttempts are spent.
        for (m_attempts = 1; m_attempts <= kAttempts && !back; ++m_attempts) {
            if (m_attempts > 1 && !resync() && ended())
                break;
            back = readMemory(address, int(expected.size()));
            if (const auto end = ended())
                return failure(*end, Step::ReadBack, isRecord ? -1 : i);
        }
        if (!back) {
            m_attempts = kAttempts;
            return failure(Outcome::Failed, Step::ReadBack, isRecord ? -1 : i);
        }
        if (*back != expected) {
            m_log.ConsolePrint(QStringLiteral("read back differs at 0x") + hexText(address, 8));
            // A record mismatch is reported as the VersionRecord step with chunk -1, which
            // failureMessage turns into the version-mismatch text.
            return failure(Outcome::Mismatch, isRecord ? Step::VersionRecord : Step::ReadBack,
                isRecord ? -1 : i);
        }
    }
    if (onProgress)
        onProgress(2 * image.ChunkCount + 1);
    return {};
}

BootloaderClient::Result BootloaderClient::SendGoCommand()
{
    m_log.ConsolePrint(QString());
    m_log.ConsolePrint(QStringLiteral("SEND GO COMMAND"));
    // Go starts execution at the start of flash.
    BootloaderAddress = FirmwareImage::kFlashStart;
    for (m_attempts = 1; m_attempts <= kAttempts; ++m_attempts) {
        if (m_attempts > 1 && !resync()) {
            if (const auto end = ended())
                return failure(*end, Step::Go, -1);
            continue;
        }
        sendByte(kGo);
        sendByte(quint8(~kGo));
        const QString reply = WaitBootloaderReply(m_limits.command);
        if (const auto end = ended())
            return failure(*end, Step::Go, -1);
        // A refused or missing answer to the command pair is retried after resync.
        if (reply != QLatin1String("79"))
            continue;
        m_log.ConsolePrint(QStringLiteral("SEND ADDRESS + CHECKSUM"));
        m_log.ConsolePrint(QStringLiteral("Address: ") + hexText(BootloaderAddress, 8));
        m_log.ConsolePrint(
            QStringLiteral("address checksum: ") + hexText(AddressChecksum(BootloaderAddress), 2));
        // The address block goes out one byte per write here.
        for (const char c : addressBlock(BootloaderAddress))
            sendByte(quint8(c));
        // Once the address is taken the part may already run the firmware: only a refusal
        // can be asked again, never a lost answer.
        const QString started = WaitBootloaderReply(m_limits.command);
        // The ACK is taken before ended is checked, so a line that drops right after the part
        // starts still counts as done.
        if (started == QLatin1String("79"))
            return {};
        if (const auto end = ended())
            return failure(*end, Step::Go, -1);
        // Only a NACK leads to another attempt; silence or any other byte fails at once.
        if (started != QLatin1String("1F"))
            return failure(Outcome::Failed, Step::Go, -1);
    }
    m_attempts = kAttempts;
    return failure(Outcome::Failed, Step::Go, -1);
}
