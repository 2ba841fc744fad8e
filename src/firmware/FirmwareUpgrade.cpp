/*
 * Runs a whole firmware upgrade for the UI. It claims the message exchange, switches the line to
 * the bootloader settings, and loads and checks the image. It then drives BootloaderClient through
 * erase, chunk writes, version record, optional read-back and Go, turning a failed Result into a
 * dialog message. Client progress is re-emitted as the progress signal, and runningChanged
 * brackets each run. Transport error reports are off during the run and back on at each later
 * exit, and only a completed run restores the normal line.
 */
#include "firmware/FirmwareUpgrade.h"

#include "log/ConsoleLog.h"
#include "firmware/FirmwareTexts.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

using namespace std::chrono_literals;

namespace {
// The pause between the version record and the completion message.
constexpr std::chrono::milliseconds kBeforeCompletion = 10ms;
} // namespace

FirmwareUpgrade::FirmwareUpgrade(UsbTransport &transport, MessageExchange &exchange,
    ConsoleLog &log, Dialogs &dialogs, QObject *parent)
    : QObject(parent),
      m_transport(transport),
      m_exchange(exchange),
      m_log(log),
      m_dialogs(dialogs),
      m_client(transport, exchange, log)
{
    // Lets the client's chunk counts reach listeners without the client knowing about signals.
    m_client.onProgress = [this](int position) { emit progress(position); };
}

QString FirmwareUpgrade::failureMessage(
    const BootloaderClient::Result &result, int attempts, int chunkCount)
{
    using Step = BootloaderClient::Step;
    QString step;
    // Only the default case below uses this text.
    switch (result.step) {
    case Step::Erase:
        step = QStringLiteral("the erase");
        break;
    case Step::Write:
        // Chunks are shown counted from one: chunk 0 of 40 appears as 1 of 40.
        step = QStringLiteral("the write of chunk %1 of %2").arg(result.chunk + 1).arg(chunkCount);
        break;
    case Step::VersionRecord:
        step = QStringLiteral("the write of the version record");
        break;
    case Step::ReadBack:
        // chunk -1 marks the version record.
        step = result.chunk >= 0 ? QStringLiteral("the read-back of chunk %1 of %2")
                                       .arg(result.chunk + 1)
                                       .arg(chunkCount)
                                 : QStringLiteral("the read-back of the version record");
        break;
    case Step::Go:
        step = QStringLiteral("the start command");
        break;
    }
    switch (result.outcome) {
    case BootloaderClient::Outcome::Mismatch:
        if (result.chunk < 0)
            return FirmwareTexts::kVersionMismatch + FirmwareTexts::kRunAgain;
        // The address is shown as eight uppercase hex digits: chunk 3 gives 08000300.
        return FirmwareTexts::kReadBackMismatch.arg(result.chunk + 1)
                   .arg(QString::number(FirmwareImage::chunkAddress(result.chunk), 16)
                            .toUpper()
                            .rightJustified(8, u'0'))
            + FirmwareTexts::kRunAgain;
    case BootloaderClient::Outcome::Stopped:
        return FirmwareTexts::kStopped + FirmwareTexts::kRunAgain;
    default:
        // Failed lands here, as does any outcome not named above.
        return FirmwareTexts::kStepFailed.arg(step).arg(attempts) + FirmwareTexts::kRunAgain;
    }
}

FirmwareUpgrade::Outcome FirmwareUpgrade::fail(const BootloaderClient::Result &result)
{
    // Error reports are turned back on for every failure.
    m_transport.setReportErrors(true);
    switch (result.outcome) {
    case BootloaderClient::Outcome::LineLost:
    case BootloaderClient::Outcome::Interrupted:
        // The link tells the player about a lost line; an Unlink was the player's own doing.
        m_log.ConsolePrint(QStringLiteral("firmware upgrade ended: the line to the pedal is gone"));
        return Outcome::Lost;
    case BootloaderClient::Outcome::Stopped:
        // Attempts are passed as 0, since the stopped text names none.
        m_dialogs.message(failureMessage(result, 0, m_client.image.ChunkCount));
        return Outcome::Stopped;
    default:
        m_dialogs.message(
            failureMessage(result, m_client.attemptsMade(), m_client.image.ChunkCount));
        return Outcome::Failed;
    }
}

FirmwareUpgrade::Outcome FirmwareUpgrade::run(const QString &imageName, int version, bool readBack)
{
    return flash([&](FirmwareImage &image) { return image.LoadFirmwareImage(imageName, m_log); },
        imageName, version, readBack);
}

FirmwareUpgrade::Outcome FirmwareUpgrade::runImage(
    const QByteArray &bytes, const QString &name, int version, bool readBack)
{
    return flash(
        [&](FirmwareImage &image) {
            image.setImage(bytes);
            // Logs the size as LoadFirmwareImage does, so the console reads alike for both
            // sources.
            m_log.ConsolePrint(QStringLiteral("Firmware num of bytes: %1").arg(bytes.size()));
            return true;
        },
        name, version, readBack);
}

FirmwareUpgrade::Outcome FirmwareUpgrade::flash(const std::function<bool(FirmwareImage &)> &load,
    const QString &imageName, int version, bool readBack)
{
    // A second run or a busy exchange is refused before anything changes.
    if (m_running || m_exchange.isBusy())
        return Outcome::NotStarted;
    // Holds the exchange busy until flash returns.
    const MessageExchange::Busy busy(m_exchange);
    m_running = true;
    emit runningChanged(true);
    // The destructor clears m_running and signals false on every return below, including the
    // NotStarted ones.
    struct Done {
        FirmwareUpgrade *upgrade;
        ~Done()
        {
            upgrade->m_running = false;
            emit upgrade->runningChanged(false);
        }
    } done { this };
    // A stop asked during an earlier run must not end this one.
    m_client.clearStop();

    m_transport.setReportErrors(false);
    // A run after a failed one finds the line as the bootloader needs it whatever happened.
    m_exchange.LoadLineSettings(MessageExchange::BootloaderLine);
    m_transport.SetFTDeviceBaudRate();
    m_transport.SetFTDeviceDataCharacteristics();
    if (const QString notice = m_transport.bridge().takeNotice(); !notice.isEmpty())
        m_log.ConsolePrint(notice);
    // Drops bytes from before the run so they are not taken for the erase answer.
    m_client.dropInput();

    FirmwareImage &image = m_client.image;
    if (!load(image)) {
        m_transport.setReportErrors(true);
        m_dialogs.message(FirmwareTexts::kImageMissing.arg(imageName));
        return Outcome::NotStarted;
    }
    // Rejects empty images and images that would reach the version record page.
    if (!image.fits()) {
        m_transport.setReportErrors(true);
        m_dialogs.message(FirmwareTexts::kImageTooLarge.arg(imageName)
                              .arg(image.FirmwareImageSize)
                              .arg(FirmwareImage::kMaxImageSize));
        return Outcome::NotStarted;
    }
    image.SplitImageIntoChunks(m_log);
    // With read-back the bar covers the writes, the reads and the record: 40 chunks give 81.
    emit progressMaximum(readBack ? 2 * image.ChunkCount + 1 : image.ChunkCount);
    emit progress(0);

    BootloaderClient::Result result = m_client.SendEraseCommand();
    if (!result.ok())
        return fail(result);
    result = m_client.WriteAllChunks();
    if (!result.ok())
        return fail(result);
    result = m_client.WriteVersionRecord(version);
    if (!result.ok())
        return fail(result);
    if (readBack) {
        result = m_client.ReadBackAll(version);
        if (!result.ok())
            return fail(result);
    }
    Wait::pause(kBeforeCompletion);
    // Said only now that every step was acknowledged (and read back when asked).
    m_dialogs.message(readBack ? FirmwareTexts::kComplete : FirmwareTexts::kCompleteNotReadBack);
    // Runs after the completion message. An unacknowledged start gets its own message instead of
    // the step-failed text.
    result = m_client.SendGoCommand();
    if (!result.ok()) {
        if (result.outcome == BootloaderClient::Outcome::Failed) {
            m_transport.setReportErrors(true);
            m_dialogs.message(FirmwareTexts::kGoFailed);
            return Outcome::Failed;
        }
        return fail(result);
    }
    m_transport.setReportErrors(true);
    // Only here is the normal line loaded again; after a failure the line stays at the bootloader
    // settings.
    m_exchange.LoadLineSettings(MessageExchange::NormalLine);
    m_transport.SetFTDeviceBaudRate();
    m_transport.SetFTDeviceDataCharacteristics();
    return Outcome::Completed;
}
