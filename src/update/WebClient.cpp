#include "update/WebClient.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace {

QString secondsText(std::chrono::milliseconds limit)
{
    return QString::number(static_cast<double>(limit.count()) / 1000.0);
}

QString tooLongText(qint64 maxBytes)
{
    return QStringLiteral("the reply is longer than %1 bytes").arg(maxBytes);
}

// Errors below 200 are the connection's and the proxy's, 300 to 399 the protocol's; those in
// between and from 400 on come with an HTTP status, which the caller judges itself.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return code != 0 && (code < 200 || (code >= 300 && code < 400));
}

// A chunked body ends with its own end mark; Qt reports a connection cut before it.
bool isChunked(const QNetworkReply &reply)
{
    return reply.rawHeader("Transfer-Encoding").trimmed().toLower().endsWith("chunked");
}

} // namespace

// What a request holds of its body at most before it is taken: enough to keep a fast line busy.
constexpr qint64 kReadBufferBytes = 256 * 1024;

WebTransfer::WebTransfer(QNetworkReply *reply, qint64 maxBytes, const QString &file,
    std::chrono::milliseconds silenceLimit, std::function<QString(const QByteArray &)> check,
    std::function<void(const WebReply &)> done, QObject *parent)
    : QObject(parent),
      m_reply(reply),
      m_silence(new QTimer(this)),
      m_overall(new QTimer(this)),
      m_silenceLimit(silenceLimit),
      m_maxBytes(maxBytes),
      m_target(file),
      m_check(std::move(check)),
      m_done(std::move(done))
{
    m_reply->setParent(this);
    // Qt's network thread otherwise reads the whole body into memory as fast as the server
    // sends it, however slowly it goes to the disk here; a bounded buffer holds the server back.
    m_reply->setReadBufferSize(kReadBufferBytes);
    m_silence->setSingleShot(true);
    m_silence->setInterval(silenceLimit);
    connect(m_silence, &QTimer::timeout, this, [this] {
        stop(QStringLiteral("the server sent nothing for %1 seconds")
                 .arg(secondsText(m_silenceLimit)));
    });
    m_overall->setSingleShot(true);
    m_overall->setInterval(WebClient::kMaxTransferTime);
    connect(m_overall, &QTimer::timeout, this, [this] {
        stop(QStringLiteral("the transfer took longer than %1 minutes")
                 .arg(WebClient::kMaxTransferTime.count()));
    });
    connect(m_reply, &QNetworkReply::encrypted, m_silence, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_silence->start();
        // A body announced too long is refused before it comes.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBytes)
            stop(tooLongText(m_maxBytes));
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &WebTransfer::receive);
    connect(m_reply, &QNetworkReply::finished, this, &WebTransfer::finish);
    m_silence->start();
    m_overall->start();
}

WebTransfer::~WebTransfer()
{
    QObject::disconnect(m_reply, nullptr, this, nullptr);
    if (m_reply->isRunning())
        m_reply->abort();
    if (m_file)
        m_file->cancelWriting();
}

void WebTransfer::end()
{
    // Once reported, the transfer is on its way out anyway.
    if (!m_done)
        return;
    m_done = nullptr;
    QObject::disconnect(m_reply, nullptr, this, nullptr);
    m_reply->abort();
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
    deleteLater();
}

void WebTransfer::stop(const QString &why)
{
    if (!m_stopped)
        m_stopped = why;
    m_reply->abort(); // finishes the reply, which reports through finish()
}

void WebTransfer::receive()
{
    if (m_stopped)
        return;
    m_silence->start();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray data = m_reply->readAll();
        m_received += data.size();
        if (m_received > m_maxBytes) {
            stop(tooLongText(m_maxBytes));
            return;
        }
        // A download keeps only a 200 answer's body; any other is only counted.
        if (m_target.isEmpty())
            m_body += data;
        else if (status == 200 && !write(data))
            return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    emit progress(m_received, length.isValid() ? length.toLongLong() : -1);
}

bool WebTransfer::write(const QByteArray &data)
{
    if (!m_file) {
        m_file = std::make_unique<QSaveFile>(m_target);
        if (!m_file->open(QIODevice::WriteOnly)) {
            stop(writeFailure());
            return false;
        }
    }
    if (m_file->write(data) != data.size()) {
        stop(writeFailure());
        return false;
    }
    m_digest.addData(data);
    return true;
}

QString WebTransfer::writeFailure() const
{
    return QStringLiteral("%1 could not be written (%2)")
        .arg(QDir::toNativeSeparators(m_target), m_file->errorString());
}

void WebTransfer::finish()
{
    m_silence->stop();
    m_overall->stop();
    receive(); // whatever came with the end
    WebReply result = judge();
    if (m_file) {
        // The file is kept only once every byte is on the disk: a full disk shows only at the
        // flush, and Qt's commit() reports no error for bytes that a failed flush dropped.
        if (result.answered && result.status == 200 && result.size > 0) {
            if (!m_file->flush()) {
                result.answered = false;
                result.failure = writeFailure();
                m_file->cancelWriting();
            } else if (m_check && !(result.refused = m_check(m_digest.result())).isEmpty()) {
                m_file->cancelWriting();
            } else if (!m_file->commit()) {
                result.answered = false;
                result.failure = writeFailure();
            } else {
                result.saved = true;
            }
        } else {
            m_file->cancelWriting();
        }
        m_file.reset();
    }
    const std::function<void(const WebReply &)> done = std::move(m_done);
    m_done = nullptr;
    deleteLater();
    if (done)
        done(result);
}

WebReply WebTransfer::judge()
{
    WebReply result;
    result.size = m_received;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (m_stopped) {
        result.failure = *m_stopped;
    } else if (status.isValid() && length.isValid() && length.toLongLong() != m_received) {
        result.failure = QStringLiteral("the reply ended after %1 of its %2 bytes")
                             .arg(m_received)
                             .arg(length.toLongLong());
    } else if (error == QNetworkReply::InsecureRedirectError) {
        // Qt leaves the redirection target empty when it refuses to follow it.
        const QUrl target = m_reply->url().resolved(
            QUrl::fromEncoded(m_reply->rawHeader("Location"), QUrl::StrictMode));
        result.failure = QStringLiteral("the server sent the request on to another server (%1)")
                             .arg(target.toString());
    } else if (isTransportError(error) || !status.isValid()) {
        result.failure = m_reply->errorString();
    } else if (!length.isValid() && !isChunked(*m_reply)) {
        // Such a body ends where the connection does, and Qt reports a connection cut without
        // TLS's close_notify just like a clean end: it cannot be told whole.
        result.failure = QStringLiteral("the server did not say how long the reply is");
    } else {
        result.answered = true;
        result.status = status.toInt();
        result.statusText = QString::fromLatin1(
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        result.body = std::move(m_body);
    }
    return result;
}

WebClient::WebClient(const UpdateSettings &settings, QObject *parent)
    : QObject(parent),
      m_extraTrusted(settings.extraTrustedCertificates),
      m_silenceLimit(settings.silenceLimit),
      m_maxDownloadBytes(settings.maxDownloadBytes)
{
}

void WebClient::prepare()
{
    // Made on the first request, not at start-up: loading the TLS backend and the system's
    // certificates takes about ten milliseconds, before the main window's first frame.
    if (m_network)
        return;
    m_network = new QNetworkAccessManager(this);
    m_tls = QSslConfiguration::defaultConfiguration();
    if (!m_extraTrusted.isEmpty())
        m_tls->addCaCertificates(m_extraTrusted);
    m_tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
}

WebClient::~WebClient()
{
    // Requests still under way end without reporting: whoever waited for them is going too.
    endAll();
}

void WebClient::endAll()
{
    const QList<WebTransfer *> transfers
        = findChildren<WebTransfer *>(QString(), Qt::FindDirectChildrenOnly);
    for (WebTransfer *transfer : transfers)
        transfer->end();
}

WebTransfer *WebClient::get(
    const QUrl &url, qint64 maxBytes, std::function<void(const Reply &)> done)
{
    return start(url, maxBytes, QString(), {}, std::move(done));
}

WebTransfer *WebClient::download(const QUrl &url, const QString &file, qint64 maxBytes,
    Check check, std::function<void(const Reply &)> done)
{
    return start(url, maxBytes, file, std::move(check), std::move(done));
}

WebTransfer *WebClient::start(const QUrl &url, qint64 maxBytes, const QString &file, Check check,
    std::function<void(const Reply &)> done)
{
    prepare();
    QNetworkRequest request(url);
    request.setSslConfiguration(*m_tls);
    // The body is taken exactly as sent: no compression asked for, none undone.
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirects stay on the update server.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return new WebTransfer(
        m_network->get(request), maxBytes, file, m_silenceLimit, std::move(check), std::move(done),
        this);
}
