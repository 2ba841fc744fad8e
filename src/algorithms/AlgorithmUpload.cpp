/*
 * Sends an algorithm image to the pedal and collects the pedal's short text reply. uploadCarried
 * loads an effect's hex resource into the shared ResourceLines, converts the first line's digit
 * pairs into the transport's TransmitBuffer and writes that many bytes. uploadFile writes a file's
 * bytes as they are, once readFile has checked the file. Both then call WaitUploadReply, which
 * first waits for queued bytes or an interrupted exchange, then reads until 17 bytes have come,
 * the line goes quiet or the limit passes. The reply is kept in m_reply and handed, on one line,
 * to onStatus.
 */
#include "algorithms/AlgorithmUpload.h"

#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "log/ConsoleLog.h"
#include "link/MessageExchange.h"
#include "link/TimeLimits.h"
#include "link/UsbTransport.h"
#include "platform/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

const QString AlgorithmUpload::kQuestion = QStringLiteral("Upload the selected algorithm?");
const QString AlgorithmUpload::kUploading = QStringLiteral("Uploading...");
const QString AlgorithmUpload::kUploadFailed = QStringLiteral("Upload Failed");
const QString AlgorithmUpload::kFileFilter = QStringLiteral("Dat files (*.dat)");
const QString AlgorithmUpload::kFileTooLarge = QStringLiteral(
    "%1 holds %2 bytes, more than the 65,536 bytes an algorithm can have, so nothing was sent. "
    "Choose the algorithm file itself.");
const QString AlgorithmUpload::kFileUnreadable
    = QStringLiteral("%1 could not be read (%2), so nothing was sent.");

AlgorithmUpload::AlgorithmUpload(
    UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log, ResourceLoader &resources)
    : m_transport(transport), m_exchange(exchange), m_log(log), m_resources(resources)
{
}

void AlgorithmUpload::showStatus(const QString &text)
{
    // With no listener set, the status text is dropped.
    if (!onStatus)
        return;
    // The status label is one line high: the line break that ends the pedal's reply would
    // push its text out of sight. The reply itself (reply(), the log) keeps it.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    // "Upload complete\r\n" splits into "Upload complete" and an empty part, which is skipped, so
    // the label gets "Upload complete".
    onStatus(text.split(breaks, Qt::SkipEmptyParts).join(QLatin1Char(' ')));
}

QString AlgorithmUpload::HexToRawText(const QString &hex)
{
    // An odd last digit is cut off before decoding: "41424" becomes "4142", the bytes 0x41 0x42,
    // and so "AB". Latin-1 keeps each byte as exactly one character.
    const QByteArray bytes = QByteArray::fromHex(hex.left(hex.size() / 2 * 2).toLatin1());
    return QString::fromLatin1(bytes);
}

AlgorithmUpload::Outcome AlgorithmUpload::uploadCarried(const QString &effectName)
{
    const QString name = ResourceLoader::ResourceNameFromEffectName(effectName);
    m_log.ConsolePrint(QString::fromLatin1(ResourceLoader::kLogResourceName) + name);
    // A failed load has already been shown to the player by the loader.
    if (!m_resources.LoadTextResource(name).loaded())
        return Outcome::NothingSent;
    const QString text = m_resources.resourceLines().line(0);
    // Two hex digits make one byte, and the count is capped at the buffer size. A line of 200,000
    // digits gives min(100000, 65536) = 65536 bytes. An odd last digit is lost to the integer
    // division.
    const int n = std::min<int>(int(text.size() / 2), kMaxImageBytes);
    m_log.ConsolePrint(QStringLiteral("size: %1").arg(n));
    m_log.ConsolePrint(QString::fromLatin1(ResourceLoader::kLogFileContent)
        + text.left(ResourceLoader::kLoggedContentChars));
    // Only the first 2*n digits are passed, so at most n pairs are offered for conversion.
    const int converted = MessageExchange::hexToBytes(text.left(2 * n), m_transport.TransmitBuffer);
    m_log.ConsolePrint(QStringLiteral("num of bytes: %1").arg(converted));
    // A bad digit pair in the image must not send what the buffer held before it.
    if (converted < n)
        return Outcome::NothingSent;
    m_transport.WriteFTDevice(quint32(n));
    m_log.ConsolePrint(QStringLiteral("write to device"));
    showStatus(kUploading);
    // No read counts are logged for carried images.
    return WaitUploadReply(false);
}

// The checks run in order: an existing path that is not a regular file, then an open failure, a
// read error, too many bytes, and an empty file. A path that does not exist fails at open, with
// the system's reason.
bool AlgorithmUpload::readFile(const QString &path, QByteArray &bytes, QString &error)
{
    // A FIFO would hold the editor until someone writes into it, a device may never end: only
    // a regular file can be an algorithm, and an empty one holds none.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        error = kFileUnreadable.arg(
            QDir::toNativeSeparators(path), QStringLiteral("it is not a regular file"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = kFileUnreadable.arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // One byte more than fits tells a file that is too large from one that just fits.
    bytes = file.read(kMaxImageBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = kFileUnreadable.arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // A 70,000-byte file reads 65,537 bytes and is reported as max(70000, 65537) = 70000. When
    // file.size() is 0, as for a stream, the count read is shown instead.
    if (bytes.size() > kMaxImageBytes) {
        error = kFileTooLarge.arg(QDir::toNativeSeparators(path))
                    .arg(std::max<qint64>(file.size(), bytes.size()));
        return false;
    }
    if (bytes.isEmpty()) {
        error = kFileUnreadable.arg(QDir::toNativeSeparators(path), QStringLiteral("it is empty"));
        return false;
    }
    return true;
}

AlgorithmUpload::Outcome AlgorithmUpload::uploadFile(const QString &path, const QByteArray &bytes)
{
    m_log.ConsolePrint(QStringLiteral("Opening - ") + QFileInfo(path).absoluteFilePath());
    // The count written is logged, not compared with bytes.size().
    const quint32 written = m_transport.WriteBytes(bytes);
    m_log.ConsolePrint(QString::number(written) + QStringLiteral(" Bytes Sent ..."));
    return WaitUploadReply(true);
}

AlgorithmUpload::Outcome AlgorithmUpload::WaitUploadReply(bool logEachRead)
{
    // Cleared first, so every early return leaves reply() empty rather than holding the previous
    // reply.
    m_reply.clear();
    bool queryFailed = false;
    // The first phase polls until the queue holds bytes or the exchange is interrupted, or until
    // m_replyLimit passes. A failed queue query ends the wait at once and is flagged.
    const bool arrived = Wait::until(
        [&] {
            if (m_transport.GetFTDeviceQueueStatus() != FT_OK) {
                queryFailed = true;
                return true;
            }
            return m_exchange.wasInterrupted() || m_transport.QueuedBytes > 0;
        },
        m_replyLimit);
    // Checked before arrived, because a query failure and an interruption both also end the wait
    // as if bytes had come.
    if (queryFailed || m_exchange.wasInterrupted())
        return Outcome::QueryFailed;
    if (!arrived)
        return Outcome::NoReply;

    // The reply is collected across reads, so one that comes in pieces is shown whole.
    QByteArray reply;
    QElapsedTimer quiet;
    quiet.start();
    // This second limit starts fresh, so the two phases together can take about twice
    // m_replyLimit.
    QDeadlineTimer deadline(m_replyLimit);
    while (reply.size() < kReplyBytes && !deadline.hasExpired()) {
        Wait::letEventsRun();
        const quint32 n = m_transport.ReadFTDevice(UsbTransport::kBufferSize);
        // Logs every read that brought bytes, plus the empty reads before the first byte.
        if (logEachRead && (n > 0 || reply.isEmpty()))
            m_log.ConsolePrint(QStringLiteral("num of bytes received from device: %1").arg(n));
        // A lost line ends the wait, and the bytes gathered so far are dropped.
        if (m_transport.lineLost())
            return Outcome::QueryFailed;
        if (n > 0) {
            reply.append(m_transport.ReceiveBuffer.constData(), n);
            // Each new byte restarts the quiet clock, so a reply that comes in pieces keeps the
            // loop going.
            quiet.restart();
            continue;
        }
        // Once kReplyQuietGap passes with no new byte, the reply is taken as whatever has come,
        // possibly nothing, and the outcome is still Replied.
        if (quiet.elapsed() >= TimeLimits::kReplyQuietGap.count())
            break;
        Wait::pause(std::chrono::milliseconds(2));
    }
    // At most 17 bytes are kept. The hex round trip gives one Latin-1 character per byte.
    m_reply = HexToRawText(QString::fromLatin1(reply.left(kReplyBytes).toHex()));
    m_log.ConsolePrint(QStringLiteral("received: ") + m_reply);
    showStatus(m_reply);
    return Outcome::Replied;
}
