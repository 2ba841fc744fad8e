#include "link/MessageExchange.h"

#include "console/ConsoleLog.h"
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
const char kUnreadableReply[] = "The pedal's reply could not be read: \"%1\" is not a number.";

} // namespace

MessageExchange::MessageExchange(UsbTransport &transport, ConsoleLog &log, Dialogs &dialogs,
                                 QObject *parent)
    : QObject(parent), m_transport(transport), m_log(log), m_dialogs(dialogs)
{
    Timer_USB_Read.setInterval(kPollIntervalMs);
    connect(&Timer_USB_Read, &QTimer::timeout, this, &MessageExchange::PollIncoming);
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

MessageExchange::ReplyOutcome MessageExchange::waitForReply(std::chrono::milliseconds limit)
{
    ReplyOutcome outcome = ReplyOutcome::TimedOut;
    Wait::until(
        [&] {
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

QByteArray MessageExchange::gatherReply(std::chrono::milliseconds limit,
                                        std::chrono::milliseconds pause,
                                        const std::function<bool(const QByteArray &)> &complete,
                                        const std::function<bool(const QByteArray &)> &whole)
{
    // Each read lands at the start of ReceiveBuffer, so the reply's bytes are collected here
    // as they come; stale bytes behind a short read are never part of it.
    QByteArray reply;
    QDeadlineTimer deadline(limit);
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        Wait::letEventsRun();
        const quint32 n = m_transport.ReadFTDevice(UsbTransport::kBufferSize);
        if (n > 0) {
            reply.append(m_transport.ReceiveBuffer.constData(), n);
            quiet.restart();
            if (whole && whole(reply))
                break;
        } else {
            if (complete(reply) || quiet.elapsed() >= TimeLimits::kReplyQuietGap.count()
                || deadline.hasExpired())
                break;
        }
        if (!FirmwareUpgradeMode && pause.count() > 0)
            Wait::pause(pause);
        else if (n == 0)
            Wait::pause(1ms);
    }
    return reply;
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

MessageExchange::DecodedReply MessageExchange::ReadDecodedReply(std::chrono::milliseconds limit,
                                                                int expectedValues)
{
    DecodedReply result;
    QDeadlineTimer deadline(limit);
    result.outcome = waitForReply(limit);
    if (result.outcome != ReplyOutcome::Received)
        return result;

    m_transport.PurgeFTDeviceTX();
    const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    // A status reply ends with a line end; one that stops elsewhere may still be coming.
    const auto endsWithLineEnd = [](const QByteArray &r) {
        return r.endsWith('\r') || r.endsWith('\n');
    };
    std::function<bool(const QByteArray &)> whole;
    if (expectedValues > 0) {
        whole = [&](const QByteArray &r) {
            return endsWithLineEnd(r) && r.count('\r') >= expectedValues;
        };
    }
    const QByteArray reply = gatherReply(std::max(left, TimeLimits::kReplyQuietGap),
                                         kDecodedReadPause, endsWithLineEnd, whole);

    QByteArray values;
    QString badText;
    const bool readable = decodeReply(reply, values, badText);
    if (!values.isEmpty())
        received_bytes_array = values;
    result.valueCount = static_cast<int>(values.size());

    m_log.ConsolePrint(QStringLiteral("num of bytes received: %1").arg(values.size()));
    m_log.ConsolePrint(QStringLiteral("received_bytes_array size: %1").arg(received_bytes_array.size()));
    for (qsizetype i = 0; i < received_bytes_array.size(); ++i) {
        m_log.ConsolePrint(QStringLiteral("%1:    %2")
                               .arg(i)
                               .arg(static_cast<quint8>(received_bytes_array.at(i)), 2, 16,
                                    QLatin1Char('0'))
                               .toUpper());
    }
    m_transport.PurgeFTDeviceRX();

    if (!readable) {
        m_dialogs.message(QString::fromLatin1(kUnreadableReply).arg(badText));
        result.outcome = ReplyOutcome::Unreadable;
    }
    return result;
}

MessageExchange::RawReply MessageExchange::ReadRawReply(std::chrono::milliseconds limit)
{
    RawReply result;
    QDeadlineTimer deadline(limit);
    result.outcome = waitForReply(limit);
    if (result.outcome != ReplyOutcome::Received)
        return result;

    const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    // The bootloader answers with single bytes: the first one is the answer. Other answers are
    // short texts taken whole once the line falls quiet.
    const bool upgrade = FirmwareUpgradeMode;
    const QByteArray reply = gatherReply(
        std::max(left, TimeLimits::kReplyQuietGap), kRawReadPause,
        [upgrade](const QByteArray &r) { return upgrade && !r.isEmpty(); });
    m_log.ConsolePrint(QStringLiteral("num of bytes received: %1").arg(reply.size()));
    m_transport.PurgeFTDeviceRX();

    if (FirmwareUpgradeMode)
        result.text = QString::fromLatin1(reply.left(1).toHex().toUpper());
    else
        result.text = QString::fromLatin1(reply);
    return result;
}

void MessageExchange::PollIncoming()
{
    m_transport.ReportUSBErrorsActive = false;
    if (m_transport.GetFTDeviceQueueStatus() == FT_OK) {
        const quint32 n = m_transport.ReadFTDevice(UsbTransport::kBufferSize);
        if (n > 0) {
            m_log.ConsolePrint(QStringLiteral("num of bytes read: %1").arg(n));
            const QByteArray &buffer = m_transport.ReceiveBuffer;
            if (static_cast<quint8>(buffer.at(0)) == 0xAB) {
                // The pedal's answer to an EEPROM read: 0xAB, then the 16,384 EEPROM bytes.
                static const char digits[] = "0123456789ABCDEF";
                for (int p = 0; p < 16384; ++p) {
                    const auto byte = static_cast<quint8>(buffer.at(p + 1));
                    const char pair[2] = {digits[byte >> 4], digits[byte & 0xF]};
                    m_log.ConsolePrint(QString::number(p) + QLatin1String(": ")
                                       + QLatin1String(pair, 2));
                }
            }
        }
    }
    m_transport.ReportUSBErrorsActive = true;
}
