#include "link/MessageExchange.h"
#include "platform/HexText.h"

#include "log/ConsoleLog.h"
#include "link/TimeLimits.h"
#include "link/UsbTransport.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Pause between the reads of one reply in normal mode; none in upgrade mode, where the
// bootloader answers byte by byte and every millisecond counts.
constexpr std::chrono::milliseconds kDecodedReadPause = 10ms;
constexpr std::chrono::milliseconds kRawReadPause = 2ms;

const char kBadCommandText[] = "The command \"%1\" was not sent: a command must be pairs of "
                               "hexadecimal digits.";

} // namespace

const QString MessageExchange::kUnreadableReply
    = QStringLiteral("The pedal's reply could not be read: \"%1\" is not a number.");
const QString MessageExchange::kNotDigits
    = QStringLiteral("The pedal's status reply holds \"%1\" where only digits and line ends "
                     "belong, so nothing was taken from it. Choose Request to ask again.");
const QString MessageExchange::kReplyOverflow
    = QStringLiteral("The pedal sent far more than a status reply holds, so nothing was taken "
                     "from it. Choose Request to ask again.");

MessageExchange::MessageExchange(
    UsbTransport &transport, ConsoleLog &log, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_transport(transport), m_log(log), m_dialogs(dialogs)
{
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &MessageExchange::PollIncoming);
}

bool MessageExchange::isHexCommand(const QString &text)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    for (QChar c : text) {
        if (hexDigit(c) < 0)
            return false;
    }
    return true;
}

int MessageExchange::hexToBytes(const QString &text, QByteArray &buffer)
{
    const int pairs = std::min<qsizetype>(text.size() / 2, buffer.size());
    for (int i = 0; i < pairs; ++i) {
        const int high = hexDigit(text.at(2 * i));
        const int low = hexDigit(text.at(2 * i + 1));
        if (high < 0 || low < 0)
            return i;
        buffer[i] = static_cast<char>((high << 4) | low);
    }
    return pairs;
}

bool MessageExchange::SendHexCommand(const QString &text)
{
    // A bad pair would leave whatever the buffer held before in the bytes behind it; such a
    // command must not reach the pedal at all.
    if (!isHexCommand(text) || text.size() / 2 > UsbTransport::kBufferSize) {
        m_dialogs.message(QString::fromLatin1(kBadCommandText).arg(text));
        return false;
    }
    const int n = hexToBytes(text, m_transport.TransmitBuffer);
    m_transport.WriteFTDevice(static_cast<quint32>(n));
    return true;
}

void MessageExchange::LoadLineSettings(LineMode mode)
{
    m_transport.BaudRate = 115200;
    m_transport.WordLength = 8;
    m_transport.StopBits = 0;
    m_transport.Parity = mode == BootloaderLine ? 2 : 0;
}

std::optional<MessageExchange::ReplyOutcome> MessageExchange::waitEnded() const
{
    if (m_interrupted)
        return ReplyOutcome::Interrupted;
    if (m_transport.lineLost())
        return ReplyOutcome::QueryFailed;
    return std::nullopt;
}

MessageExchange::ReplyOutcome MessageExchange::waitForReply(std::chrono::milliseconds limit)
{
    ReplyOutcome outcome = ReplyOutcome::TimedOut;
    Wait::until(
        [&] {
            // Events ran just before: an Unlink may have closed the line under this wait.
            if (const auto ended = waitEnded()) {
                outcome = *ended;
                return true;
            }
            if (m_transport.GetFTDeviceQueueStatus() != FT_OK) {
                outcome = ReplyOutcome::QueryFailed;
                return true;
            }
            if (m_transport.QueuedBytes > 0) {
                outcome = ReplyOutcome::Received;
                return true;
            }
            return false;
        },
        limit);
    return outcome;
}

MessageExchange::Gathered MessageExchange::gatherReply(std::chrono::milliseconds limit,
    std::chrono::milliseconds pause, qsizetype maxBytes,
    const std::function<bool(const QByteArray &)> &complete,
    const std::function<bool(const QByteArray &)> &whole)
{
    // Each read lands at the start of ReceiveBuffer, so the reply's bytes are collected here
    // as they come; stale bytes behind a short read are never part of it.
    Gathered result;
    QByteArray &reply = result.bytes;
    QDeadlineTimer deadline(limit);
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        Wait::letEventsRun();
        if (const auto ended = waitEnded()) {
            result.outcome = *ended;
            break;
        }
        const quint32 n = m_transport.ReadFTDevice(UsbTransport::kBufferSize);
        if (n > 0) {
            reply.append(m_transport.ReceiveBuffer.constData(),
                std::min<qsizetype>(n, maxBytes + 1 - reply.size()));
            quiet.restart();
            if (reply.size() > maxBytes) {
                result.outcome = ReplyOutcome::Overflow;
                break;
            }
            if (whole && whole(reply))
                break;
        } else if (m_transport.lineLost()) {
            result.outcome = ReplyOutcome::QueryFailed;
            break;
        } else if (complete
            && (complete(reply) || quiet.elapsed() >= TimeLimits::kReplyQuietGap.count())) {
            break;
        }
        // A pedal that never stops sending must not hold the read past its limit.
        if (deadline.hasExpired())
            break;
        if (!m_firmwareUpgradeMode && pause.count() > 0)
            Wait::pause(pause);
        else if (n == 0)
            Wait::pause(1ms);
    }
    return result;
}

bool MessageExchange::holdsOnlyDigits(const QByteArray &reply, QString &bad)
{
    for (const char c : reply) {
        if ((c >= '0' && c <= '9') || c == '\r' || c == '\n')
            continue;
        const auto byte = static_cast<quint8>(c);
        bad = byte >= 0x21 && byte < 0x7F
            ? QString(QLatin1Char(c))
            : QStringLiteral("0x") + hexText(byte, 2);
        return false;
    }
    return true;
}

bool MessageExchange::decodeReply(const QByteArray &reply, QByteArray &values, QString &badText)
{
    // The reply is walked in its hexadecimal form: an 'A' (of a 0A line feed) opens a number,
    // a 'D' (of a 0D carriage return) closes it. The low digits of the pairs before the 'D'
    // are the decimal digits of the number.
    const QByteArray hex = reply.toHex().toUpper();
    qsizetype start = 0;
    quint8 value = 0;
    values.clear();
    for (qsizetype j = 0; j < hex.size(); ++j) {
        const char c = hex.at(j);
        if (c == 'A') {
            start = j + 1;
        } else if (c == 'D') {
            const qsizetype length = j - 1 - start;
            if (length == 2 || length == 4 || length == 6) {
                QByteArray digits;
                for (qsizetype k = 1; k < length; k += 2)
                    digits.append(hex.at(start + k));
                bool ok = false;
                const uint number = digits.toUInt(&ok, 10);
                if (!ok) {
                    badText = QString::fromLatin1(digits);
                    return false;
                }
                value = static_cast<quint8>(number & 0xFF);
            }
            values.append(static_cast<char>(value));
            start = j + 1;
        }
    }
    return true;
}

MessageExchange::ReplyOutcome MessageExchange::checkStandsAlone(
    const QByteArray &reply, int expectedValues)
{
    // A pedal that talks unprompted (a stream, a word of its own) can put its bytes before or
    // after the reply, and the count alone would then take the wrong numbers: "5" as the
    // firmware. The reply is taken only when it holds exactly its numbers and the line stays
    // quiet after it.
    const qsizetype numbers = reply.count('\r');
    if (numbers < expectedValues)
        return ReplyOutcome::Received; // cut short: the caller says so
    if (numbers > expectedValues)
        return ReplyOutcome::Overflow;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < TimeLimits::kReplyQuietGap.count()) {
        Wait::pause(kDecodedReadPause);
        if (const auto ended = waitEnded())
            return *ended;
        if (m_transport.GetFTDeviceQueueStatus() != FT_OK)
            return ReplyOutcome::QueryFailed;
        if (m_transport.QueuedBytes > 0)
            return ReplyOutcome::Overflow;
    }
    return ReplyOutcome::Received;
}

MessageExchange::DecodedReply MessageExchange::ReadDecodedReply(
    std::chrono::milliseconds limit, int expectedValues)
{
    const Busy busy(*this);
    DecodedReply result;
    QDeadlineTimer deadline(limit);
    result.outcome = waitForReply(limit);
    if (result.outcome != ReplyOutcome::Received)
        return result;

    m_transport.PurgeFTDeviceTX();
    const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    const auto endsWithLineEnd
        = [](const QByteArray &r) { return r.endsWith('\r') || r.endsWith('\n'); };
    Gathered gathered;
    if (expectedValues > 0) {
        // The pedal may pause anywhere in its reply, even right after a line end: only the
        // count of numbers, or the limit, says the reply is over.
        gathered = gatherReply(std::max(left, TimeLimits::kReplyQuietGap), kDecodedReadPause,
            kMaxReplyBytes, {}, [&](const QByteArray &r) {
                return endsWithLineEnd(r) && r.count('\r') >= expectedValues;
            });
    } else {
        gathered = gatherReply(std::max(left, TimeLimits::kReplyQuietGap), kDecodedReadPause,
            kMaxReplyBytes, endsWithLineEnd);
    }
    if (gathered.outcome == ReplyOutcome::Received && expectedValues > 0)
        gathered.outcome = checkStandsAlone(gathered.bytes, expectedValues);
    if (gathered.outcome != ReplyOutcome::Received) {
        result.outcome = gathered.outcome;
        if (gathered.outcome == ReplyOutcome::Overflow) {
            m_transport.PurgeFTDeviceRX();
            m_dialogs.message(kReplyOverflow);
        }
        return result;
    }
    const QByteArray &reply = gathered.bytes;

    // A reply with anything but digits and line ends is noise or another kind of answer;
    // decoding part of it could show a false version and demand an upgrade.
    QString bad;
    if (!holdsOnlyDigits(reply, bad)) {
        m_log.ConsolePrint(QStringLiteral("num of bytes received: %1").arg(reply.size()));
        m_transport.PurgeFTDeviceRX();
        result.outcome = ReplyOutcome::Unreadable;
        result.bootloaderRefusal
            = reply.count(kBootloaderNack) == reply.size();
        if (!result.bootloaderRefusal)
            m_dialogs.message(kNotDigits.arg(bad));
        return result;
    }

    QByteArray values;
    QString badText;
    const bool readable = decodeReply(reply, values, badText);
    if (!values.isEmpty())
        received_bytes_array = values;
    result.valueCount = static_cast<int>(values.size());

    m_log.ConsolePrint(QStringLiteral("num of bytes received: %1").arg(values.size()));
    m_log.ConsolePrint(
        QStringLiteral("received_bytes_array size: %1").arg(received_bytes_array.size()));
    for (qsizetype i = 0; i < received_bytes_array.size(); ++i) {
        m_log.ConsolePrint(
            QStringLiteral("%1:    %2").arg(i).arg(hexText(quint8(received_bytes_array.at(i)), 2)));
    }
    m_transport.PurgeFTDeviceRX();

    if (!readable) {
        m_dialogs.message(kUnreadableReply.arg(badText));
        result.outcome = ReplyOutcome::Unreadable;
    }
    return result;
}

MessageExchange::RawReply MessageExchange::ReadRawReply(std::chrono::milliseconds limit)
{
    const Busy busy(*this);
    RawReply result;
    QDeadlineTimer deadline(limit);
    result.outcome = waitForReply(limit);
    if (result.outcome != ReplyOutcome::Received)
        return result;

    const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    // The bootloader answers with single bytes: the first one is the answer. Other answers are
    // short texts taken whole once the line falls quiet.
    const bool upgrade = m_firmwareUpgradeMode;
    const Gathered gathered = gatherReply(std::max(left, TimeLimits::kReplyQuietGap), kRawReadPause,
        UsbTransport::kBufferSize,
        [upgrade](const QByteArray &r) { return upgrade && !r.isEmpty(); });
    if (gathered.outcome == ReplyOutcome::Interrupted
        || gathered.outcome == ReplyOutcome::QueryFailed) {
        result.outcome = gathered.outcome;
        return result;
    }
    const QByteArray &reply = gathered.bytes;
    m_log.ConsolePrint(QStringLiteral("num of bytes received: %1").arg(reply.size()));
    m_transport.PurgeFTDeviceRX();

    if (m_firmwareUpgradeMode)
        result.text = QString::fromLatin1(reply.left(1).toHex().toUpper());
    else
        result.text = QString::fromLatin1(reply);
    return result;
}

void MessageExchange::PollIncoming()
{
    m_transport.setReportErrors(false);
    if (m_transport.GetFTDeviceQueueStatus() == FT_OK) {
        const quint32 n = m_transport.ReadFTDevice(UsbTransport::kBufferSize);
        // Only the count: an EEPROM dump is gathered and printed by the console's Read E2P,
        // which keeps this read off until the dump is in. Printing a dump for every read that
        // starts with 0xAB would print bytes that never came, and a pedal streaming such reads
        // would fill the console without end.
        if (n > 0)
            m_log.ConsolePrint(QStringLiteral("num of bytes read: %1").arg(n));
    }
    m_transport.setReportErrors(true);
}
