/*
 * Owns the editor's chain of pedal objects and runs each whole task through it: finding and
 * linking a bridge, reading and checking the status, readying parameter addresses, single writes,
 * storing, EEPROM reads, algorithm uploads and firmware upgrades. Each object is wired to the ones
 * it works through, so a method calls down the chain and reads results where the lower object
 * leaves them, such as the status bytes in the exchange's received buffer. m_lines is shared: the
 * resource loader fills it, and parameter addresses are read from it. Failures give their reason
 * through an optional out-pointer, and MessageExchange::Busy guards mark the exchange as taken
 * while commands go out.
 */
#include "session/PedalSession.h"

#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareTexts.h"
#include "fx/FxMessages.h"
#include "log/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

#include <QElapsedTimer>
#include <QDir>
#include <QRegularExpression>

namespace {

using namespace std::chrono_literals;

const char kNoBridge[] = "No pedal was found: no USB bridge is connected.";
const char kNoStatus[] = "The pedal's status could not be read.";
// The main window's messages for a pedal that runs older firmware or an older algorithm.
const char kFirmwareTooOld[] = "A firmware upgrade is required. Upgrade to Firmware %1";
const char kAlgorithmTooOld[]
    = "Upload the latest version of Brumo MK3 algorithm:\r\nUpload Brumo MK3 00%1";
// Older firmware has no upgrade command: the player starts its bootloader by hand.
const char kBootloaderByHand[]
    = "The pedal runs firmware %1, which cannot be told to start its bootloader. Unplug the "
      "pedal, hold its SHIFT button while plugging it in again, then run the upgrade again.";
const char kNotSentBusy[] = "Nothing was sent: the pedal is still answering another request.";
const char kNoDump[] = "The pedal sent no EEPROM dump.";
const char kUpgradeLost[] = "The line to the pedal was lost during the firmware upgrade.";
// The pauses after the bypass message before an upload, as the main window waits.
constexpr auto kBypassBeforeCarried = 40ms;
constexpr auto kBypassBeforeFile = 400ms;
// The wait after the upgrade-mode command before the bootloader is addressed.
constexpr auto kBootloaderStart = 100ms;
const char kUnknownEffect[] = "The pedal reports effect %1, which the effect list does not hold.";
const char kNoEffectList[] = "The effect list could not be read.";
const char kNoImage[] = "The algorithm image of %1 could not be found.";
const char kWriteFailed[] = "The parameter write could not be sent to the pedal.";

// Every failing path reports through here; a caller that passes a null pointer gets only the
// return value, and no reason is written.
void tell(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

} // namespace

// Each member gets references to the objects it works through: the exchange over the transport,
// the link and status request over the exchange, the session over all of those, and the resource
// loader over m_lines.
PedalSession::PedalSession(FtdiBridge &bridge, Dialogs &dialogs, ConsoleLog &log)
    : m_log(log),
      m_dialogs(dialogs),
      m_transport(bridge, dialogs),
      m_exchange(m_transport, log, dialogs),
      m_link(m_transport, m_exchange, log),
      m_statusRequest(m_exchange, log, dialogs),
      m_session(m_transport, m_exchange, m_link, m_statusRequest, dialogs),
      m_resources(m_lines, dialogs),
      m_writer(m_transport, log),
      m_settings(m_transport, m_exchange, m_session, log, dialogs),
      m_eeprom(m_transport, m_exchange, m_session, m_settings, log, dialogs),
      m_upload(m_transport, m_exchange, log, m_resources),
      m_firmware(m_transport, m_exchange, log, dialogs)
{
}

PedalSession::~PedalSession()
{
    // unlink only acts on a linked session, so destroying a session that never linked, or was
    // already unlinked, sends nothing.
    unlink();
}

QList<PedalSession::BridgeInfo> PedalSession::bridges()
{
    QList<BridgeInfo> found;
    // Each scanBridge call selects that bridge's serial number, so the serial must be read
    // straight after it. After the loop the last bridge scanned stays selected.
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
    // The normal line settings are loaded before detection, so a link made after bootloader work
    // uses the usual line again.
    m_exchange.LoadLineSettings(MessageExchange::NormalLine);
    const DeviceLink::Detection found = m_link.detectAtStartup();
    // A given serial overrides whatever detection selected. With no serial and at least one bridge
    // found, detection's own choice is kept; only an empty serial with zero bridges fails here.
    if (!serial.isEmpty()) {
        m_link.SelectedSerialNumber = serial;
    } else if (found.count == 0) {
        tell(why, QString::fromLatin1(kNoBridge));
        return false;
    }
    return m_session.open(why);
}

void PedalSession::unlink()
{
    if (m_session.isLinked())
        m_session.unlink();
}

std::optional<StatusBlock> PedalSession::readStatus(QString *why)
{
    // The status request is told the newest carried firmware. Any outcome other than Read gives
    // the same kNoStatus reason as a block that cannot be decoded.
    const StatusRequest::Result result = m_statusRequest.run(latestFirmwareVersion());
    if (result.outcome != StatusRequest::Outcome::Read) {
        tell(why, QString::fromLatin1(kNoStatus));
        return std::nullopt;
    }
    // The block is decoded from the bytes the request left in the exchange's received buffer, so
    // no other exchange may run between the request and this line.
    std::optional<StatusBlock> block = StatusBlock::decode(m_exchange.received_bytes_array);
    if (!block)
        tell(why, QString::fromLatin1(kNoStatus));
    return block;
}

int PedalSession::latestFirmwareVersion()
{
    return FirmwareImage::latestCarriedVersion();
}

namespace {

// The newest carried algorithm, read from the effect list, which lines then hold.
std::optional<int> latestAlgorithm(ResourceLines &lines, ResourceLoader &resources)
{
    // The effect list is loaded into lines, and the algorithm version is taken from the name on
    // its first line. A list that fails to load, or loads empty, gives nothing.
    if (!resources.LoadTextResource(QString::fromLatin1(ResourceLoader::kEffectListName)).loaded()
        || lines.isEmpty())
        return std::nullopt;
    return ResourceLoader::algorithmVersionFromEffectName(lines.line(0));
}

bool firmwareAccepted(const StatusBlock &block, int latestFirmware, QString *why)
{
    // Only older firmware is refused. With the latest at 12, a pedal on 11 gets "Upgrade to
    // Firmware 12", while 12 or 13 passes.
    if (block.firmware < latestFirmware) {
        tell(why, QString::fromLatin1(kFirmwareTooOld).arg(latestFirmware));
        return false;
    }
    return true;
}

} // namespace

std::optional<int> PedalSession::latestAlgorithmVersion()
{
    return latestAlgorithm(m_lines, m_resources);
}

bool PedalSession::checkFirmware(const StatusBlock &block, QString *why)
{
    return firmwareAccepted(block, latestFirmwareVersion(), why);
}

// The checks run in a fixed order and stop at the first failure: firmware, algorithm digits,
// effect list, algorithm version, effect digits, effect range, image, addresses. On success lines
// hold the effect's image rather than the effect list, so a later caller that wants the list must
// load it again.
bool prepareParameterAddresses(const StatusBlock &block, int latestFirmware, ResourceLines &lines,
    ResourceLoader &resources, ParameterTable &parameters, ConsoleLog &log, QString *why)
{
    if (!firmwareAccepted(block, latestFirmware, why))
        return false;
    const std::optional<int> algorithm = block.algorithmVersion();
    if (!algorithm) {
        tell(why,
            StatusRequest::kNotBcd.arg(block.algorithmText(), QStringLiteral("algorithm version")));
        return false;
    }
    const std::optional<int> latestAlgorithmVersion = latestAlgorithm(lines, resources);
    if (!latestAlgorithmVersion) {
        tell(why, QString::fromLatin1(kNoEffectList));
        return false;
    }
    // As with firmware, only an older algorithm is refused; an equal or newer one passes.
    if (*algorithm < *latestAlgorithmVersion) {
        tell(why, QString::fromLatin1(kAlgorithmTooOld).arg(*latestAlgorithmVersion));
        return false;
    }
    const std::optional<int> effect = block.effectNumber();
    if (!effect) {
        tell(why, StatusRequest::kNotBcd.arg(block.effectText(), QStringLiteral("effect number")));
        return false;
    }
    // The effect list is loaded (latestAlgorithm); the image replaces it.
    if (*effect < 0 || *effect >= lines.count()) {
        tell(why, QString::fromLatin1(kUnknownEffect).arg(*effect));
        return false;
    }
    // The effect's name must be taken from the list now, because GetResourceFile replaces lines
    // with the image.
    const QString effectName = lines.line(*effect);
    if (!resources.GetResourceFile(*effect, effectName, log).loaded()) {
        tell(why, QString::fromLatin1(kNoImage).arg(effectName));
        return false;
    }
    QString problem;
    // Addresses are read from lines, which now hold the pedal's effect image.
    if (!parameters.ReadParameterAddresses(lines, &problem)) {
        tell(why, problem);
        return false;
    }
    return true;
}

bool PedalSession::prepareParameters(const StatusBlock &block, QString *why)
{
    return prepareParameterAddresses(
        block, latestFirmwareVersion(), m_lines, m_resources, m_parameters, m_log, why);
}

bool PedalSession::write(const Sound::Write &write)
{
    // SendImmediately is turned on for this single dial word only and turned off again after it.
    m_writer.SendImmediately = true;
    m_writer.SendDialWord(write.word, m_parameters.address(write.statusWord),
        ParameterTable::nameOf(write.statusWord));
    m_writer.SendImmediately = false;
    // A failure is judged from the transport's last status or a lost line. It is shown to the
    // player here rather than returned as a reason.
    if (m_transport.lastStatus() != FT_OK || m_transport.lineLost()) {
        m_dialogs.message(QString::fromLatin1(kWriteFailed));
        return false;
    }
    return true;
}

bool PedalSession::storeParameters(const StatusBlock &block, QString *why)
{
    std::array<quint32, 9> words {};
    // The nine words are the consecutive status words from InputLevel onward (InputLevel+0 to
    // InputLevel+8), taken from the block's sound.
    for (int i = 0; i < 9; ++i)
        words[std::size_t(i)] = block.sound.word(ParameterTable::InputLevel + i);
    if (!m_settings.SaveParameters(words)) {
        tell(why, QString::fromLatin1(kWriteFailed));
        return false;
    }
    return true;
}

bool PedalSession::uploadTuningData(QString *why)
{
    const SettingsCommands::TuningUpload upload = m_settings.UploadTuningData();
    if (!upload.sent) {
        tell(why, QString::fromLatin1(kWriteFailed));
        return false;
    }
    return true;
}

std::optional<QByteArray> PedalSession::readEeprom(QString *why)
{
    const std::unique_ptr<Dialogs::Progress> progress
        = m_dialogs.progress(QStringLiteral("Reading the EEPROM"));
    // The bar runs from 0 to the dump's full size. The callback moves it as bytes arrive, and it
    // is cleared at once after the read because it holds the local progress by reference.
    progress->setProgress(0, EepromTools::kDumpBytes);
    m_eeprom.onDumpProgress
        = [&progress](int received) { progress->setProgress(received, EepromTools::kDumpBytes); };
    m_eeprom.ReadEEPROM(EepromTools::kDefaultAddress);
    m_eeprom.onDumpProgress = nullptr;
    const QByteArray dump = m_eeprom.lastDump();
    // Only a dump of exactly kDumpBytes is returned. An empty one is put down to a lost line or to
    // no dump; a short one reports how many bytes came out of how many.
    if (dump.size() == EepromTools::kDumpBytes)
        return dump;
    if (dump.isEmpty())
        tell(why,
            m_transport.lineLost() ? UsbTransport::kLineLostHint : QString::fromLatin1(kNoDump));
    else
        tell(why, EepromTools::kDumpCutShort.arg(dump.size()).arg(EepromTools::kDumpBytes));
    return std::nullopt;
}

PedalBackup::Objects PedalSession::backupObjects()
{
    // The prepare function holds this session, so these Objects must not outlive it. That is why
    // backup and restore build a fresh PedalBackup for each call.
    return { m_transport, m_exchange, m_link, m_session, m_statusRequest, m_parameters, m_writer,
        m_log, m_dialogs,
        [this](const StatusBlock &block, QString *why) { return prepareParameters(block, why); },
        latestFirmwareVersion() };
}

PedalBackup::Result PedalSession::backup(const QString &parent)
{
    return PedalBackup(backupObjects()).backup(parent);
}

PedalBackup::Result PedalSession::restore(const QString &folder)
{
    // restore uses the default Confirm::Ask, so the player is asked before anything is sent.
    return PedalBackup(backupObjects()).restore(folder);
}

QStringList PedalSession::carriedEffects(Dialogs &dialogs)
{
    // A local line store and loader are used, so the session's m_lines, and any addresses read
    // from it, are left untouched. If the list fails to load, the result is empty.
    ResourceLines lines;
    ResourceLoader resources(lines, dialogs);
    QStringList effects;
    if (resources.LoadTextResource(QString::fromLatin1(ResourceLoader::kEffectListName)).loaded())
        for (int i = 0; i < lines.count(); ++i)
            effects.append(lines.line(i));
    return effects;
}

namespace {

// The reply, or the reason there is none.
std::optional<QString> uploaded(AlgorithmUpload::Outcome outcome, const QString &name,
    const AlgorithmUpload &upload, const UsbTransport &transport, QString *why)
{
    // Only Replied yields a value. QueryFailed adds the lost-line hint when the line is down, and
    // NothingSent means the image was not found.
    switch (outcome) {
    case AlgorithmUpload::Outcome::Replied:
        return upload.reply();
    case AlgorithmUpload::Outcome::NoReply:
        tell(why, AlgorithmUpload::kUploadFailed);
        break;
    case AlgorithmUpload::Outcome::QueryFailed:
        tell(why,
            AlgorithmUpload::kUploadFailed
                + (transport.lineLost() ? QStringLiteral(": ") + UsbTransport::kLineLostHint
                                        : QString()));
        break;
    case AlgorithmUpload::Outcome::NothingSent:
        tell(why, QString::fromLatin1(kNoImage).arg(name));
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> PedalSession::uploadCarriedAlgorithm(const QString &effectName, QString *why)
{
    // A No answer returns nothing without writing a reason, unlike the busy refusal that follows,
    // which sends nothing and says why.
    if (m_dialogs.confirm(AlgorithmUpload::kQuestion) == Dialogs::Answer::No)
        return std::nullopt;
    if (m_exchange.isBusy()) {
        tell(why, QString::fromLatin1(kNotSentBusy));
        return std::nullopt;
    }
    const std::unique_ptr<Dialogs::Progress> progress
        = m_dialogs.progress(QStringLiteral("Uploading %1").arg(effectName));
    progress->setProgress(0, 1);
    // The bar has two steps. It fills when the upload reports that it is uploading, and the
    // callback is cleared after the upload because it holds the local progress.
    m_upload.onStatus = [&progress](const QString &text) {
        if (text == AlgorithmUpload::kUploading)
            progress->setProgress(1, 1);
    };
    AlgorithmUpload::Outcome outcome = AlgorithmUpload::Outcome::NothingSent;
    {
        // The busy guard covers the bypass message, the pause and the upload, and is released
        // before the outcome is turned into a reply or a reason.
        const MessageExchange::Busy busy(m_exchange);
        m_exchange.SendHexCommand(FxMessages::bypassMessage(true));
        // The carried upload waits 40 ms after the bypass message; a file upload waits 400 ms.
        Wait::pause(kBypassBeforeCarried);
        m_session.setReportErrors(true);
        outcome = m_upload.uploadCarried(effectName);
    }
    m_upload.onStatus = nullptr;
    return uploaded(outcome, effectName, m_upload, m_transport, why);
}

std::optional<QString> PedalSession::uploadAlgorithmFile(
    const QString &path, const QByteArray &image, QString *why)
{
    if (m_dialogs.confirm(AlgorithmUpload::kQuestion) == Dialogs::Answer::No)
        return std::nullopt;
    if (m_exchange.isBusy()) {
        tell(why, QString::fromLatin1(kNotSentBusy));
        return std::nullopt;
    }
    const std::unique_ptr<Dialogs::Progress> progress
        = m_dialogs.progress(QStringLiteral("Uploading %1").arg(path));
    progress->setProgress(0, image.size());
    AlgorithmUpload::Outcome outcome = AlgorithmUpload::Outcome::NothingSent;
    {
        const MessageExchange::Busy busy(m_exchange);
        m_exchange.SendHexCommand(FxMessages::bypassMessage(true));
        Wait::pause(kBypassBeforeFile);
        m_session.setReportErrors(true);
        // Any status callback left from an earlier upload is cleared, so only the bar set below
        // reports progress.
        m_upload.onStatus = nullptr;
        // The file's bytes go out in one write: the bar is full once it is back.
        outcome = m_upload.uploadFile(path, image);
        // The bar is filled once the upload returns, whatever its outcome.
        progress->setProgress(image.size(), image.size());
    }
    return uploaded(outcome, path, m_upload, m_transport, why);
}

bool PedalSession::enterBootloader(const std::optional<StatusBlock> &block, QString *why)
{
    // Upgrade mode is set first. Every failure path goes through giveUp, which turns upgrade mode
    // off and sets the normal line settings, baud rate and data format back on the transport.
    m_session.setUpgradeMode(true);
    const auto giveUp = [&](const QString &text) {
        tell(why, text);
        m_session.setUpgradeMode(false);
        m_exchange.LoadLineSettings(MessageExchange::NormalLine);
        m_transport.SetFTDeviceBaudRate();
        m_transport.SetFTDeviceDataCharacteristics();
        return false;
    };
    // Without a status block no command is sent, and the bootloader is checked directly.
    if (block) {
        if (block->firmware < kFirstCommandedBootloader)
            return giveUp(QString::fromLatin1(kBootloaderByHand).arg(block->firmware));
        {
            const MessageExchange::Busy busy(m_exchange);
            // The bypass message gets its own busy scope, which ends before the confirmation
            // dialog is shown.
            m_exchange.SendHexCommand(FxMessages::bypassMessage(true));
        }
        if (m_dialogs.confirm(FirmwareTexts::kEnterUpgradeMode) != Dialogs::Answer::Yes)
            return giveUp(QString());
        const MessageExchange::Busy busy(m_exchange);
        // The upgrade-mode command is written as raw bytes, and the exchange stays busy through
        // the 100 ms pause and the lost-line check.
        m_transport.WriteBytes(QByteArray::fromHex("9283199866386742"));
        Wait::pause(kBootloaderStart);
        if (m_transport.lineLost())
            return giveUp(UsbTransport::kLineLostHint);
    }
    bool connected = false;
    {
        const MessageExchange::Busy busy(m_exchange);
        connected = m_link.checkBootloader();
    }
    if (!connected)
        return giveUp(FirmwareTexts::kConnectFailed);
    return true;
}

bool PedalSession::upgradeFirmware(
    const QByteArray &image, const QString &name, int version, bool readBack, QString *why)
{
    const std::unique_ptr<Dialogs::Progress> progress
        = m_dialogs.progress(QStringLiteral("Writing %1").arg(name));
    qint64 total = 0;
    // The two connections share total: progressMaximum sets the chunk count, and each progress
    // signal places the bar against it. Both are cut after the run because their lambdas hold
    // locals.
    const QMetaObject::Connection maximum = QObject::connect(
        &m_firmware, &FirmwareUpgrade::progressMaximum, [&total](int chunks) { total = chunks; });
    const QMetaObject::Connection position
        = QObject::connect(&m_firmware, &FirmwareUpgrade::progress,
            [&progress, &total](int chunk) { progress->setProgress(chunk, total); });
    QElapsedTimer clock;
    clock.start();
    // An empty image makes the upgrade run on the named carried firmware; otherwise the given
    // image is written.
    const FirmwareUpgrade::Outcome outcome = image.isEmpty()
        ? m_firmware.run(name, version, readBack)
        : m_firmware.runImage(image, name, version, readBack);
    // The run's time is kept in seconds. For example, 2,500,000,000 ns elapsed becomes 2.5.
    m_upgradeSeconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(maximum);
    QObject::disconnect(position);
    switch (outcome) {
    case FirmwareUpgrade::Outcome::Completed:
        // Only Completed fills the bar, tells the link the bootloader was left and turns upgrade
        // mode off.
        progress->setProgress(total, total);
        m_link.bootloaderLeft();
        m_session.setUpgradeMode(false);
        return true;
    case FirmwareUpgrade::Outcome::Lost:
        tell(why, QString::fromLatin1(kUpgradeLost));
        return false;
    case FirmwareUpgrade::Outcome::NotStarted:
    case FirmwareUpgrade::Outcome::Failed:
    case FirmwareUpgrade::Outcome::Stopped:
        // The upgrade has told the player why.
        tell(why, QString());
        return false;
    }
    // Reached only for a value outside the enum's cases.
    return false;
}
