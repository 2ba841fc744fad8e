/*
 * Runs the status request: it discards bytes already received, writes the two-byte command 02 00,
 * pauses, then lets MessageExchange::ReadDecodedReply wait for kStatusBlockSize values, and maps
 * each reply outcome to a StatusRequest outcome. The exchange's Busy guard is held for the whole
 * run, so a request started during one of its waits finds isBusy and sends nothing. After every
 * step, a closed link or a lost line ends the run with nothing more sent.
 */
#include "link/StatusRequest.h"

#include "log/ConsoleLog.h"
#include "link/MessageExchange.h"
#include "link/TimeLimits.h"
#include "link/UsbTransport.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

const QString StatusRequest::kNoReply
    = QStringLiteral("The pedal did not answer the status request. Check that it is powered and "
                     "connected, then choose Request again.");
const QString StatusRequest::kQueryFailed
    = QStringLiteral("The pedal could not be asked for its status. Check the USB cable, then "
                     "Unlink and Link again.");
const QString StatusRequest::kIncomplete
    = QStringLiteral("The pedal's status reply was incomplete (%1 of 102 values), so nothing was "
                     "taken from it. Choose Request to ask again.");
const QString StatusRequest::kNotBcd
    = QStringLiteral("The pedal reported the %2 \"%1\", which is not a number, so its status was "
                     "not taken. Choose Request to ask again.");

StatusRequest::StatusRequest(MessageExchange &exchange, ConsoleLog &log, Dialogs &dialogs)
    : m_exchange(exchange), m_log(log), m_dialogs(dialogs)
{
}

// QString::toInt base 10 turns "0013" into 13 and fails on "1A". value is written even on failure
// (0), so callers must check the return.
bool StatusRequest::readDecimal(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

StatusRequest::Result StatusRequest::run(int latestFirmware, bool quietNoReply)
{
    Result result;
    UsbTransport &transport = m_exchange.transport();
    // The check comes before polling stops and the guard is taken, so a refused request leaves the
    // running exchange and the periodic read as they were.
    if (m_exchange.isBusy()) {
        // Another exchange is waiting for its reply; a second request would take it.
        result.outcome = Outcome::Busy;
        return result;
    }
    // The periodic read would otherwise drain the reply's bytes before the decoded read sees them.
    m_exchange.stopPolling();
    const MessageExchange::Busy busy(m_exchange);

    // Each step needs the one before: once the line is gone, or the link was closed under the
    // request, nothing more is sent or said (the loss itself was reported once).
    const auto stopped = [&] {
        if (m_exchange.wasInterrupted()) {
            result.outcome = Outcome::Interrupted;
            return true;
        }
        if (transport.lineLost()) {
            result.outcome = Outcome::Failed;
            return true;
        }
        return false;
    };
    // Whatever the pedal sent before (a late reply, a word of its own) is not this reply.
    transport.PurgeFTDeviceRX();
    if (stopped())
        return result;
    // "0200" becomes the bytes 0x02 0x00 at the start of TransmitBuffer; WriteFTDevice(2) sends
    // just those two.
    MessageExchange::hexToBytes(QStringLiteral("0200"), transport.TransmitBuffer);
    transport.PurgeFTDeviceTX();
    if (stopped())
        return result;
    transport.WriteFTDevice(2);
    if (stopped())
        return result;
    Wait::pause(TimeLimits::kStatusReplyPause);
    if (stopped())
        return result;

    const MessageExchange::DecodedReply reply
        = m_exchange.ReadDecodedReply(TimeLimits::kStatusReply, kStatusBlockSize);
    switch (reply.outcome) {
    case MessageExchange::ReplyOutcome::TimedOut:
        if (!quietNoReply)
            m_dialogs.message(kNoReply);
        result.outcome = Outcome::NoReply;
        return result;
    case MessageExchange::ReplyOutcome::QueryFailed:
        // A lost line was reported where it was found; any other failure is told here.
        if (!transport.lineLost())
            m_dialogs.message(kQueryFailed);
        result.outcome = Outcome::Failed;
        return result;
    case MessageExchange::ReplyOutcome::Interrupted:
        result.outcome = Outcome::Interrupted;
        return result;
    // The decoded read already told the player why; only a reply of nothing but 0x1F comes back
    // silent, and the caller gets BootloaderRefused to decide.
    case MessageExchange::ReplyOutcome::Unreadable:
        result.outcome = reply.bootloaderRefusal ? Outcome::BootloaderRefused : Outcome::Failed;
        return result;
    case MessageExchange::ReplyOutcome::Overflow:
        result.outcome = Outcome::Failed;
        return result;
    case MessageExchange::ReplyOutcome::Received:
        break;
    }
    // A reply cut short by the limit still arrives as Received: 80 numbers give valueCount 80 and
    // the message "80 of 102". When decode yields no block, the run ends the same way.
    if (reply.valueCount >= kStatusBlockSize)
        result.block = StatusBlock::decode(m_exchange.received_bytes_array);
    if (!result.block) {
        m_dialogs.message(kIncomplete.arg(reply.valueCount));
        result.outcome = Outcome::Incomplete;
        return result;
    }
    const StatusBlock &block = *result.block;
    m_log.ConsolePrint(QStringLiteral("Firmware Version: ") + block.firmwareText());
    m_log.ConsolePrint(QStringLiteral("Algorithm version: ") + block.algorithmText());
    m_log.ConsolePrint(QStringLiteral("Current device firmware: ") + block.firmwareText());
    m_log.ConsolePrint(QStringLiteral("Most recent firmware: %1").arg(latestFirmware));
    m_log.ConsolePrint(QStringLiteral("Effect Number: ") + block.effectText());
    result.outcome = Outcome::Read;
    return result;
}
