/*
 * Builds the pedal's settings commands as hex text, logs them to the console and sends them
 * through send, which refuses while the exchange is busy or the session is unlinked, asks the
 * player when a question is given, checks the link again afterwards, optionally purges the
 * transmit buffer and pauses while the pedal stores. Erasing asks its own warning before reaching
 * send. Tuning data writes its bypass message straight to the transport, waits, then sends the
 * table through send.
 */
#include "settings/SettingsCommands.h"
#include "platform/HexText.h"

#include "log/ConsoleLog.h"
#include "fx/FxMessages.h"
#include "session/LinkSession.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"
#include "settings/TuningData.h"

using namespace std::chrono_literals;

namespace {


// The pause after a stored command: the pedal writes its memory meanwhile.
constexpr auto kStorePause = 100ms;
// The pedal is bypassed this long before it takes new tuning data.
constexpr auto kBypassBeforeTuning = 400ms;

} // namespace

const QString SettingsCommands::kEraseSettingsI2cAddress = QStringLiteral("50");
const QString SettingsCommands::kAskSaveParameters = QStringLiteral("Save Parameters to pedal?");
const QString SettingsCommands::kAskSetTuning = QStringLiteral("Set new tuning?");
const QString SettingsCommands::kAskChangeInstrument = QStringLiteral("Change current Instrument?");
const QString SettingsCommands::kEraseSettingsWarning = QStringList{
    QStringLiteral("Are you sure you want to delete all settings?"),
    QStringLiteral("This action will delete the Brumo MK3 algorithm and any other settings like "
                   "presets and assignments"),
    QStringLiteral("Erase settings is suggested in the following cases:"),
    QStringLiteral("- the pedal is unresponsive/freezed after updates"),
    QStringLiteral("- you want to switch to the Tarvex MultiEfx"),
    QStringLiteral("If you proceed with erasing you can always restore algorithm by:"),
    QStringLiteral("- uploading the Brumo MK3 algorithm once again from \"Upload Selected\" button"),
    QStringLiteral("- click Request"),
    QStringLiteral("- set tuning and assignments as desired"),
    QStringLiteral("- click Save Parameters, Set Tuning, Assign"),
}.join(QStringLiteral("\r\n"));
const QString SettingsCommands::kLogStoreSettings
    = QStringLiteral("Store settings message (HEX): ");
const QString SettingsCommands::kLogTuning = QStringLiteral("Tuning Message: ");
const QString SettingsCommands::kLogChecksum = QStringLiteral("checksum byte: ");
const QString SettingsCommands::kLogMidiChannel = QStringLiteral("Midi channel: ");
const QString SettingsCommands::kLogErase = QStringLiteral("erase message: ");
const QString SettingsCommands::kAskUploadTuningData = QStringLiteral("Upload Tuning Data?");
const QString SettingsCommands::kLogTuningData = QStringLiteral("tuning data: ");
const QString SettingsCommands::kLogTuningBytes = QStringLiteral("num_of_bytes: ");

SettingsCommands::SettingsCommands(UsbTransport &transport, MessageExchange &exchange,
    LinkSession &session, ConsoleLog &log, Dialogs &dialogs)
    : m_transport(transport), m_exchange(exchange), m_session(session), m_log(log), m_dialogs(dialogs)
{
}

QString SettingsCommands::storeSettingsText(const std::array<quint32, 9> &words)
{
    // Opcode 03 and each word as eight hex digits: 2 + 9 × 8 = 74 characters, the 37 bytes
    // SaveParameters logs.
    QString text = QStringLiteral("03");
    for (quint32 word : words)
        text += hexText(word, 8);
    return text;
}

QString SettingsCommands::tuningText(quint8 tuning, qint8 semitones)
{
    // Semitones go out as their two's-complement byte, so -2 is sent as FE.
    return QStringLiteral("09") + hexText(tuning, 2) + hexText(quint8(semitones), 2);
}

QString SettingsCommands::midiChannelDigits(const QString &caption)
{
    if (caption == QLatin1String("OMNI"))
        return QStringLiteral("00");
    const int channel = caption.toInt();
    // Below 10 the caption's digit is padded to two ("5" gives "05"); from 10 on the channel goes
    // out in hex as the last two of eight digits ("12" gives "0C").
    if (channel < 10)
        return QStringLiteral("0") + caption;
    return hexText(quint32(channel), 8).right(2);
}

quint8 SettingsCommands::HexTextChecksum(const QString &text, int count)
{
    quint8 sum = 0;
    // XOR of the first count bytes read as hex pairs; it stops early when no whole pair is left,
    // so a shorter text covers fewer bytes.
    for (int k = 0; k < count && 2 * k + 2 <= text.size(); ++k)
        sum ^= quint8(text.mid(2 * k, 2).toUInt(nullptr, 16));
    return sum;
}

QString SettingsCommands::instrumentText(quint8 code)
{
    // Opcode 0F, the code and five fixed bytes make seven bytes, all covered by the appended
    // checksum; as 01^02^03^04^05 is 01 and 02^03^04^05^06 is 06, the checksum is 0F^code^01 for
    // the standard code and 0F^code^06 otherwise.
    QString text = QStringLiteral("0F") + hexText(code, 2)
        + (code == kInstrumentStandard ? QStringLiteral("0102030405")
                                       : QStringLiteral("0203040506"));
    return text + hexText(HexTextChecksum(text, 7), 2);
}

QString SettingsCommands::storeBypassText(bool store)
{
    return store ? QStringLiteral("1001") : QStringLiteral("10FF");
}

QString SettingsCommands::rangeLimitText(bool on)
{
    return on ? QStringLiteral("1101") : QStringLiteral("11FF");
}

QString SettingsCommands::eraseText(const QString &i2cAddress)
{
    // With the settings address "50" this gives 0B50000000, five bytes.
    return QStringLiteral("0B") + i2cAddress + QStringLiteral("00") + QStringLiteral("0000");
}

bool SettingsCommands::send(const QString &text, const Sending &how)
{
    // Refused before anything is asked, so a busy exchange or a missing link never shows the
    // question.
    if (m_exchange.isBusy() || !m_session.isLinked())
        return false;
    // One byte per hex pair; the conversion has to fill all of them or nothing is sent.
    QByteArray bytes(int(text.size() / 2), '\0');
    if (!MessageExchange::isHexCommand(text)
        || MessageExchange::hexToBytes(text, bytes) != bytes.size())
        return false;
    if (!how.question.isEmpty()) {
        if (m_dialogs.confirm(how.question) == Dialogs::Answer::No)
            return false;
        // The question ran its own event loop: the player may have unlinked meanwhile.
        if (!m_session.isLinked())
            return false;
    }
    // Logged only once the player agreed, so a declined question leaves this text out of the
    // console.
    if (!how.logAfterConfirm.isEmpty())
        m_log.ConsolePrint(how.logAfterConfirm);
    if (how.purge)
        m_transport.PurgeFTDeviceTX();
    // Sent only when every byte went out on a line that is still there.
    const bool sent
        = m_transport.WriteBytes(bytes) == quint32(bytes.size()) && !m_transport.lineLost();
    if (sent && how.pause.count() > 0)
        Wait::pause(how.pause);
    return sent;
}

bool SettingsCommands::SaveParameters(const std::array<quint32, 9> &words)
{
    const QString text = storeSettingsText(words);
    m_log.ConsolePrint(kLogStoreSettings + text);
    m_log.ConsolePrint(QString::number(text.size() / 2));
    return send(text, { kAskSaveParameters, true, kStorePause });
}

bool SettingsCommands::SetTuning(quint8 tuning, qint8 semitones)
{
    const QString text = tuningText(tuning, semitones);
    m_log.ConsolePrint(kLogTuning + text);
    return send(text, { kAskSetTuning, true, kStorePause });
}

bool SettingsCommands::SetMidiChannel(const QString &caption)
{
    m_log.ConsoleAppend(kLogMidiChannel + caption);
    const QString text = QStringLiteral("07") + midiChannelDigits(caption);
    m_log.ConsolePrint(text);
    return send(text, {});
}

bool SettingsCommands::ChangeInstrument(quint8 code)
{
    const QString text = instrumentText(code);
    m_log.ConsolePrint(kLogChecksum + text.right(2));
    // No purge and no pause for this command; the whole message is logged only after the player
    // confirms.
    return send(text, { kAskChangeInstrument, false, {}, text });
}

bool SettingsCommands::ChangeStoreBypassStatus(bool store)
{
    const QString text = storeBypassText(store);
    m_log.ConsolePrint(text);
    return send(text, {});
}

bool SettingsCommands::RangeLimit(bool on)
{
    const QString text = rangeLimitText(on);
    m_log.ConsolePrint(text);
    return send(text, {});
}

bool SettingsCommands::EraseSettings()
{
    // The warning takes the place of send's question, so EraseEEPROM passes none and the player is
    // asked once; the link is looked at again after the dialog returns.
    if (m_dialogs.confirm(kEraseSettingsWarning) == Dialogs::Answer::No)
        return false;
    if (!m_session.isLinked())
        return false;
    return EraseEEPROM(kEraseSettingsI2cAddress);
}

bool SettingsCommands::EraseEEPROM(const QString &i2cAddress)
{
    const QString text = eraseText(i2cAddress);
    m_log.ConsolePrint(kLogErase + text);
    return send(text, { QString(), true, kStorePause });
}

SettingsCommands::TuningUpload SettingsCommands::UploadTuningData()
{
    TuningUpload result;
    // Built and logged before the question, so the table shows in the console even when the upload
    // is declined or the exchange is busy.
    const QString table = TuningData::BuildTuningData();
    m_log.ConsolePrint(kLogTuningData + table);
    if (m_exchange.isBusy() || m_dialogs.confirm(kAskUploadTuningData) == Dialogs::Answer::No)
        return result;
    if (!m_session.isLinked())
        return result;
    const QByteArray bypass = QByteArray::fromHex(FxMessages::bypassMessage(true).toLatin1());
    // Written directly rather than through send, so its outcome is kept apart in bypassed and a
    // failed bypass does not stop the table from going out.
    result.bypassed
        = m_transport.WriteBytes(bypass) == quint32(bypass.size()) && !m_transport.lineLost();
    // The wait runs even when the bypass write failed.
    Wait::pause(kBypassBeforeTuning);
    const QString text = QStringLiteral("0E") + table;
    // Opcode 0E plus the table; the logged count is half the hex length, one more than the table's
    // bytes.
    m_log.ConsolePrint(kLogTuningBytes + QString::number(text.size() / 2));
    result.sent = send(text, { QString(), true, kStorePause });
    return result;
}
