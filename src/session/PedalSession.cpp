#include "session/PedalSession.h"

#include "log/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const char kNoBridge[] = "No pedal was found: no USB bridge is connected.";
const char kNoStatus[] = "The pedal's status could not be read.";
const char kFirmwareTooOld[]
    = "The pedal runs firmware %1: a firmware upgrade is required. Upgrade to Firmware %2 with "
      "the editor.";
const char kAlgorithmTooOld[]
    = "The pedal runs algorithm %1: upload the latest version of Brumo MK3 algorithm (%2) with "
      "the editor.";
const char kUnknownEffect[] = "The pedal reports effect %1, which the effect list does not hold.";
const char kNoEffectList[] = "The effect list could not be read.";
const char kNoImage[] = "The algorithm image of %1 could not be found.";
const char kWriteFailed[] = "The parameter write could not be sent to the pedal.";

void tell(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

} // namespace

PedalSession::PedalSession(FtdiBridge &bridge, Dialogs &dialogs, ConsoleLog &log)
    : m_log(log),
      m_dialogs(dialogs),
      m_transport(bridge, dialogs),
      m_exchange(m_transport, log, dialogs),
      m_link(m_transport, m_exchange, log),
      m_statusRequest(m_exchange, log, dialogs),
      m_resources(m_lines, dialogs),
      m_writer(m_transport, log)
{
}

PedalSession::~PedalSession()
{
    unlink();
}

QList<PedalSession::BridgeInfo> PedalSession::bridges()
{
    QList<BridgeInfo> found;
    const quint32 count = m_link.scanCount();
    for (quint32 i = 0; i < count; ++i) {
        // scanBridge answers with the description and selects the bridge's serial number.
        const QString description = m_link.scanBridge(i);
        found.append({ description, m_link.SelectedSerialNumber });
    }
    return found;
}

bool PedalSession::link(const QString &serial, QString *why)
{
    m_exchange.LoadLineSettings(MessageExchange::NormalLine);
    const DeviceLink::Detection found = m_link.detectAtStartup();
    if (!serial.isEmpty()) {
        m_link.SelectedSerialNumber = serial;
    } else if (found.count == 0) {
        tell(why, QString::fromLatin1(kNoBridge));
        return false;
    }
    if (!m_link.openAndConfigure()) {
        const QString hint = m_transport.bridge().lastFailureHint();
        tell(why, hint.isEmpty() ? DeviceLink::kOpenFailed : hint);
        return false;
    }
    m_link.Linked = true;
    return true;
}

void PedalSession::unlink()
{
    if (m_link.Linked)
        m_link.close();
}

std::optional<StatusBlock> PedalSession::readStatus(QString *why)
{
    const StatusRequest::Result result = m_statusRequest.run(latestFirmwareVersion());
    if (result.outcome != StatusRequest::Outcome::Read) {
        tell(why, QString::fromLatin1(kNoStatus));
        return std::nullopt;
    }
    std::optional<StatusBlock> block = StatusBlock::decode(m_exchange.received_bytes_array);
    if (!block)
        tell(why, QString::fromLatin1(kNoStatus));
    return block;
}

int PedalSession::latestFirmwareVersion()
{
    // The carried images are ":/firmware/FIRMWARE_<version>".
    static const QRegularExpression name(QStringLiteral("^FIRMWARE_(\\d+)$"));
    int latest = 0;
    for (const QString &entry : QDir(QStringLiteral(":/firmware")).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = name.match(entry);
        if (match.hasMatch())
            latest = std::max(latest, match.captured(1).toInt());
    }
    return latest;
}

std::optional<int> PedalSession::latestAlgorithmVersion()
{
    if (!m_resources.LoadTextResource(QString::fromLatin1(ResourceLoader::kEffectListName)).loaded()
        || m_lines.isEmpty())
        return std::nullopt;
    return ResourceLoader::algorithmVersionFromEffectName(m_lines.line(0));
}

bool PedalSession::prepareParameters(const StatusBlock &block, QString *why)
{
    const int latestFirmware = latestFirmwareVersion();
    if (block.firmware < latestFirmware) {
        tell(why, QString::fromLatin1(kFirmwareTooOld).arg(block.firmware).arg(latestFirmware));
        return false;
    }
    const std::optional<int> algorithm = block.algorithmVersion();
    if (!algorithm) {
        tell(why,
            StatusRequest::kNotBcd.arg(block.algorithmText(), QStringLiteral("algorithm version")));
        return false;
    }
    const std::optional<int> latestAlgorithm = latestAlgorithmVersion();
    if (!latestAlgorithm) {
        tell(why, QString::fromLatin1(kNoEffectList));
        return false;
    }
    if (*algorithm < *latestAlgorithm) {
        tell(why,
            QString::fromLatin1(kAlgorithmTooOld)
                .arg(block.algorithmText())
                .arg(*latestAlgorithm, 4, 10, QLatin1Char('0')));
        return false;
    }
    const std::optional<int> effect = block.effectNumber();
    if (!effect) {
        tell(why, StatusRequest::kNotBcd.arg(block.effectText(), QStringLiteral("effect number")));
        return false;
    }
    // The effect list is loaded (latestAlgorithmVersion); the image replaces it.
    if (*effect < 0 || *effect >= m_lines.count()) {
        tell(why, QString::fromLatin1(kUnknownEffect).arg(*effect));
        return false;
    }
    const QString effectName = m_lines.line(*effect);
    if (!m_resources.GetResourceFile(*effect, effectName, m_log).loaded()) {
        tell(why, QString::fromLatin1(kNoImage).arg(effectName));
        return false;
    }
    QString problem;
    if (!m_parameters.ReadParameterAddresses(m_lines, &problem)) {
        tell(why, problem);
        return false;
    }
    return true;
}

bool PedalSession::write(const Sound::Write &write)
{
    m_writer.SendImmediately = true;
    m_writer.SendDialWord(write.word, m_parameters.address(write.statusWord),
        ParameterTable::nameOf(write.statusWord));
    m_writer.SendImmediately = false;
    if (m_transport.lastStatus() != FT_OK || m_transport.lineLost()) {
        m_dialogs.message(QString::fromLatin1(kWriteFailed));
        return false;
    }
    return true;
}
