#include "session/LinkSession.h"

#include "firmware/FirmwareTexts.h"
#include "fx/FxMessages.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

#include <QTimer>

namespace {

// The command that restarts the pedal in its bootloader.
const QByteArray kEnterUpgradeCommand = QByteArray::fromHex("9283199866386742");
// Firmware from this version on enters its bootloader on command; older ones need the SHIFT
// button held while the pedal is plugged in.
constexpr int kFirstCommandedUpgrade = 9;

} // namespace

LinkSession::LinkSession(UsbTransport &transport, MessageExchange &exchange, DeviceLink &link,
    StatusRequest &statusRequest, Dialogs &dialogs, QObject *parent)
    : QObject(parent),
      m_transport(transport),
      m_exchange(exchange),
      m_link(link),
      m_statusRequest(statusRequest),
      m_dialogs(dialogs)
{
    // A pedal unplugged while linked: the failed call told the player (or, with reporting off,
    // onLineLost does); the link is then let go so that Scan can find the pedal again. Later,
    // not inside the failed call: the operation that met the loss ends first.
    m_transport.onLineLost = [this] { QTimer::singleShot(0, this, &LinkSession::onLineLost); };
}

LinkSession::~LinkSession()
{
    m_transport.onLineLost = nullptr;
}

LinkSession::QuietErrors::QuietErrors(LinkSession &session)
    : m_session(session), m_reporting(session.reportsErrors())
{
    m_session.setReportErrors(false);
}

LinkSession::QuietErrors::~QuietErrors()
{
    m_session.setReportErrors(m_reporting);
}

bool LinkSession::isLinked() const
{
    return m_link.isLinked();
}

bool LinkSession::upgradeMode() const
{
    return m_exchange.firmwareUpgradeMode();
}

bool LinkSession::legacyUpgradeMode() const
{
    return m_link.legacyUpgradeMode();
}

bool LinkSession::reportsErrors() const
{
    return m_transport.reportsErrors();
}

bool LinkSession::isBusy() const
{
    return m_exchange.isBusy();
}

bool LinkSession::lineLost() const
{
    return m_transport.lineLost();
}

void LinkSession::setUpgradeMode(bool on)
{
    m_exchange.setFirmwareUpgradeMode(on);
}

void LinkSession::setLegacyUpgradeMode(bool on)
{
    m_link.m_legacyUpgradeMode = on;
}

void LinkSession::setReportErrors(bool on)
{
    m_transport.setReportErrors(on);
}

bool LinkSession::isPolling() const
{
    return m_exchange.isPolling();
}

void LinkSession::startPolling()
{
    m_exchange.startPolling();
}

void LinkSession::stopPolling()
{
    m_exchange.stopPolling();
}

void LinkSession::resumePolling()
{
    if (isLinked())
        startPolling();
}

void LinkSession::loadNormalLine()
{
    m_exchange.LoadLineSettings(MessageExchange::NormalLine);
}

void LinkSession::restoreNormalLine()
{
    loadNormalLine();
    if (isLinked()) {
        m_transport.SetFTDeviceBaudRate();
        m_transport.SetFTDeviceDataCharacteristics();
    }
}

DeviceLink::Detection LinkSession::detect()
{
    return m_link.detectAtStartup();
}

quint32 LinkSession::scanCount()
{
    return m_link.scanCount();
}

QString LinkSession::scanBridge(quint32 index)
{
    return m_link.scanBridge(index);
}

LinkSession::LinkResult LinkSession::link()
{
    LinkResult result;
    // A click while an exchange waits for its reply must not start another one.
    if (isBusy())
        return result;
    // One pedal at a time: linking another (Scan answered Yes twice) lets go of the one linked
    // before, or nothing would ever close it.
    if (isLinked() && !unlink())
        return result;
    result.started = true;
    result.opened = m_link.openAndConfigure();
    const bool inUpgradeMode = upgradeMode();
    result.bootloaderAnswered = inUpgradeMode && m_link.checkBootloader();
    if (result.opened) {
        m_link.m_linked = true;
        emit linked();
        startPolling();
    }
    // The bootloader's answer decides last: a pedal waiting in its bootloader can neither be
    // asked for its status nor take an algorithm.
    if (inUpgradeMode) {
        if (result.bootloaderAnswered) {
            m_dialogs.message(DeviceLink::kBootloaderSucceeded);
        } else {
            m_dialogs.message(DeviceLink::kBootloaderFailed);
            // No bootloader answered: the line goes back to the pedal's own settings.
            restoreNormalLine();
        }
    }
    if (!result.opened) {
        // The transport has said why when it reports errors; otherwise the player still learns
        // that Link did not work, and why when the system said (access refused, port in use).
        if (!reportsErrors()) {
            const QString why = m_transport.bridge().lastFailureHint();
            m_dialogs.message(why.isEmpty() ? DeviceLink::kOpenFailed : why);
        }
        return result;
    }
    // A bootloader's bytes are no status: it answers every request with a refusal.
    result.wantsStatus = !legacyUpgradeMode() && !result.bootloaderAnswered;
    return result;
}

bool LinkSession::open(QString *why)
{
    if (isLinked())
        return true;
    if (!m_link.openAndConfigure()) {
        const QString hint = m_transport.bridge().lastFailureHint();
        if (why)
            *why = hint.isEmpty() ? DeviceLink::kOpenFailed : hint;
        return false;
    }
    m_link.m_linked = true;
    emit linked();
    return true;
}

bool LinkSession::unlink(bool lineGone)
{
    // A dial turned just before still reaches the pedal: nothing the player set is lost.
    emit aboutToUnlink();
    // An exchange waiting for its reply ends quietly instead of calling the closed handle.
    m_exchange.interruptWait();
    if (!m_link.close() && !lineGone)
        return false;
    m_link.m_linked = false;
    stopPolling();
    emit unlinked();
    return true;
}

void LinkSession::onLineLost()
{
    if (!isLinked())
        return;
    if (!m_transport.lineLossReported())
        m_dialogs.message(UsbTransport::kLineLostHint);
    unlink(true);
}

StatusRequest::Result LinkSession::requestStatus(int latestFirmware)
{
    StatusRequest::Result result = m_statusRequest.run(latestFirmware, true);
    const bool silent = result.outcome == StatusRequest::Outcome::NoReply;
    if (!silent && result.outcome != StatusRequest::Outcome::BootloaderRefused)
        return result;
    // A pedal that says nothing, or answers as its bootloader does, may wait there for
    // firmware (an upgrade cut short by the cable or the power): its bootloader is asked before
    // the request is given up.
    if (isLinked() && !m_transport.lineLost() && !upgradeMode()) {
        setUpgradeMode(true);
        bool found = false;
        {
            const MessageExchange::Busy busy(m_exchange);
            found = m_link.checkBootloader();
        }
        if (found) {
            result.outcome = StatusRequest::Outcome::InBootloader;
            return result;
        }
        setUpgradeMode(false);
        restoreNormalLine();
    }
    if (silent) {
        m_dialogs.message(StatusRequest::kNoReply);
    } else {
        m_dialogs.message(MessageExchange::kNotDigits.arg(QStringLiteral("0x1F")));
        result.outcome = StatusRequest::Outcome::Failed;
    }
    return result;
}

bool LinkSession::upgradesByCommand(const QString &firmwareText)
{
    int firmware = 0;
    return firmwareText != QLatin1String("0") && StatusRequest::readDecimal(firmwareText, firmware)
        && firmware >= kFirstCommandedUpgrade;
}

LinkSession::UpgradeEntry LinkSession::enterUpgradeMode(const QString &firmwareText)
{
    if (isBusy())
        return UpgradeEntry::Refused;
    setUpgradeMode(true);
    // A pedal left in its bootloader (an upgrade that failed or was stopped) understands none of
    // its own commands and needs no SHIFT: it is only asked for its synchronisation byte.
    if (isLinked() && pedalInBootloader()) {
        stopPolling();
        return connectToBootloader();
    }
    if (!upgradesByCommand(firmwareText)) {
        setLegacyUpgradeMode(true);
        return UpgradeEntry::Legacy;
    }
    if (!isLinked())
        return UpgradeEntry::AwaitLink;
    // The periodic read would take the bootloader's answer.
    stopPolling();
    {
        const MessageExchange::Busy busy(m_exchange);
        m_exchange.SendHexCommand(FxMessages::bypassMessage(true));
    }
    const bool yes = m_dialogs.confirm(FirmwareTexts::kEnterUpgradeMode) == Dialogs::Answer::Yes;
    // The question ran its own event loop: the mode may have been turned off, the pedal unlinked
    // or pulled, or another exchange started meanwhile.
    if (!upgradeMode())
        return UpgradeEntry::Dropped;
    if (!yes || !isLinked() || lineLost() || isBusy()) {
        setUpgradeMode(false);
        if (!isBusy())
            resumePolling();
        return UpgradeEntry::Declined;
    }
    {
        // Nothing else may reach the pedal while its bootloader starts.
        const MessageExchange::Busy busy(m_exchange);
        m_transport.WriteBytes(kEnterUpgradeCommand);
        Wait::pause(std::chrono::milliseconds(100));
        if (m_exchange.wasInterrupted() || !isLinked() || lineLost() || !upgradeMode())
            return UpgradeEntry::Dropped;
    }
    return connectToBootloader();
}

LinkSession::UpgradeEntry LinkSession::connectToBootloader()
{
    bool connected = false;
    {
        const MessageExchange::Busy busy(m_exchange);
        connected = m_link.checkBootloader();
        // Unlinked or pulled during the wait: the link has said what there is to say.
        if (m_exchange.wasInterrupted() || !isLinked() || lineLost())
            return UpgradeEntry::Dropped;
    }
    if (connected) {
        m_dialogs.message(FirmwareTexts::kConnectSucceeded);
        return UpgradeEntry::Connected;
    }
    m_dialogs.message(FirmwareTexts::kConnectFailed);
    restoreNormalLine();
    resumePolling();
    return UpgradeEntry::NotConnected;
}

void LinkSession::leaveUpgradeMode()
{
    setUpgradeMode(false);
    // Sending nothing: the upgrade-mode command would leave the pedal in its bootloader while
    // the editor speaks its normal protocol.
    restoreNormalLine();
    setLegacyUpgradeMode(false);
}

void LinkSession::upgradeCompleted()
{
    m_link.bootloaderLeft();
    setLegacyUpgradeMode(false);
}
