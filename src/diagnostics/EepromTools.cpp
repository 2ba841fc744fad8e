#include "diagnostics/EepromTools.h"

#include "log/ConsoleLog.h"
#include "session/LinkSession.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"
#include "settings/SettingsCommands.h"

const QString EepromTools::kDefaultAddress = QStringLiteral("50");
const QString EepromTools::kLogBytesRead = QStringLiteral("num of bytes read: ");
const QString EepromTools::kDumpCutShort
    = QStringLiteral("EEPROM dump cut short: %1 of %2 bytes came.");
const QString EepromTools::kBusy
    = QStringLiteral("%1 did nothing: the pedal is still answering another request.");
const QString EepromTools::kNotWritten = QStringLiteral("%1 could not be written to the pedal.");
const QString EepromTools::kRawSendRefused
    = QStringLiteral("Nothing was sent: the address must be 4 hexadecimal digits and the data "
                     "8 hexadecimal digits (for example 0012 and 00400000).");
const QString EepromTools::kReadCaption = QStringLiteral("Read E2P");
const QString EepromTools::kEraseCaption = QStringLiteral("Erase E2P");
const QString EepromTools::kSendCaption = QStringLiteral("Send");

namespace {

constexpr int kReadCommandBytes = 6;
constexpr int kRawAddressDigits = 4;
constexpr int kRawDataDigits = 8;

} // namespace

EepromTools::EepromTools(UsbTransport &transport, MessageExchange &exchange, LinkSession &session,
    SettingsCommands &settings, ConsoleLog &log, Dialogs &dialogs)
    : m_transport(transport),
      m_exchange(exchange),
      m_session(session),
      m_settings(settings),
      m_log(log),
      m_dialogs(dialogs)
{
}

QString EepromTools::readText(const QString &address)
{
    return QStringLiteral("0C") + address + QStringLiteral("0000") + QStringLiteral("0000");
}

std::optional<QString> EepromTools::rawSendText(const QString &address, const QString &data)
{
    // A shorter or broken text would leave older bytes of the transmit buffer in the message.
    if (address.size() != kRawAddressDigits || data.size() != kRawDataDigits
        || !MessageExchange::isHexCommand(address + data))
        return std::nullopt;
    return QStringLiteral("01") + address + data;
}

bool EepromTools::refusedWhileBusy(const QString &caption)
{
    if (!m_exchange.isBusy())
        return false;
    m_log.ConsolePrint(kBusy.arg(caption));
    return true;
}

int EepromTools::ReadEEPROM(const QString &address)
{
    m_lastDump.clear();
    if (refusedWhileBusy(kReadCaption))
        return 0;
    const QString text = readText(address.isEmpty() ? kDefaultAddress : address);
    m_log.ConsolePrint(text);
    const QByteArray command = QByteArray::fromHex(text.toLatin1());
    if (!MessageExchange::isHexCommand(text) || command.size() != kReadCommandBytes) {
        m_log.ConsolePrint(kNotWritten.arg(text));
        return 0;
    }

    const MessageExchange::Busy busy(m_exchange);
    const bool polling = m_session.isPolling();
    m_session.stopPolling();
    // Whatever the pedal sent before the request is not part of the dump. A failed call has
    // been reported by the transport, and the request goes no further.
    QByteArray dump;
    if (m_transport.PurgeFTDeviceRX() == FT_OK
        && m_transport.WriteBytes(command) == quint32(command.size())) {
        // The dump's reads stand in for the periodic read, and fail as quietly: a cable pulled
        // meanwhile is told once, by the link that lets go of it, as when the editor is idle.
        const LinkSession::QuietErrors quiet(m_session);
        dump = gatherDump();
    } else
        m_log.ConsolePrint(kNotWritten.arg(text));
    m_lastDump = dump;
    printDump(dump);
    // Unlink stops the periodic read for good; otherwise it goes on as before.
    if (polling && !m_exchange.wasInterrupted() && !m_transport.lineLost())
        m_session.startPolling();
    return int(dump.size());
}

QByteArray EepromTools::gatherDump()
{
    QByteArray dump;
    Wait::until(
        [&] {
            if (m_exchange.wasInterrupted() || m_transport.lineLost())
                return true;
            const quint32 n = m_transport.ReadFTDevice(UsbTransport::kBufferSize);
            if (n == 0)
                return false;
            // Each read lands at the start of ReceiveBuffer: only its first n bytes are new.
            QByteArray got = QByteArray::fromRawData(m_transport.ReceiveBuffer.constData(), n);
            if (dump.isEmpty()) {
                const qsizetype start = got.indexOf(char(kDumpMarker));
                if (start < 0)
                    return false;
                got = got.sliced(start);
            }
            // Anything after the dump is not part of it.
            dump.append(got.first(std::min<qsizetype>(got.size(), kDumpBytes - dump.size())));
            if (onDumpProgress)
                onDumpProgress(int(dump.size()));
            return dump.size() == kDumpBytes;
        },
        kDumpLimit);
    return dump;
}

void EepromTools::printDump(const QByteArray &dump)
{
    // No dump came: the request line stays the only one.
    if (dump.isEmpty())
        return;
    m_log.ConsolePrint(kLogBytesRead + QString::number(dump.size()));
    for (const QString &line : dumpLines(dump))
        m_log.ConsolePrint(line);
    if (dump.size() < kDumpBytes)
        m_log.ConsolePrint(kDumpCutShort.arg(dump.size()).arg(kDumpBytes));
}

QStringList EepromTools::dumpLines(const QByteArray &dump)
{
    QStringList lines;
    lines.reserve(std::max<qsizetype>(dump.size() - 1, 0));
    static const char digits[] = "0123456789ABCDEF";
    for (qsizetype p = 0; p + 1 < dump.size(); ++p) {
        const auto byte = static_cast<quint8>(dump.at(p + 1));
        const char pair[2] = { digits[byte >> 4], digits[byte & 0xF] };
        lines.append(QString::number(p) + QLatin1String(": ") + QLatin1String(pair, 2));
    }
    return lines;
}

bool EepromTools::EraseEEPROM(const QString &address)
{
    if (refusedWhileBusy(kEraseCaption))
        return false;
    const QString i2cAddress = address.isEmpty() ? kDefaultAddress : address;
    if (!m_session.isLinked()) {
        // Read E2P's words for a command that cannot reach the pedal; no erase is logged.
        const QString notWritten = kNotWritten.arg(SettingsCommands::eraseText(i2cAddress));
        m_log.ConsolePrint(notWritten);
        m_dialogs.message(notWritten);
        return false;
    }
    return m_settings.EraseEEPROM(i2cAddress);
}

bool EepromTools::SendRaw(const QString &address, const QString &data)
{
    if (refusedWhileBusy(kSendCaption))
        return false;
    const std::optional<QString> text = rawSendText(address, data);
    if (!text) {
        m_dialogs.message(kRawSendRefused);
        return false;
    }
    m_log.ConsolePrint(*text);
    m_transport.WriteBytes(QByteArray::fromHex(text->toLatin1()));
    return true;
}
