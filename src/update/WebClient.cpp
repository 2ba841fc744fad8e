#include "update/WebClient.h"

#include "platform/Wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

WebClient::WebClient(const UpdateSettings &settings, QObject *parent)
    : QObject(parent),
      m_extraTrusted(settings.extraTrustedCertificates),
      m_silenceLimit(settings.silenceLimit)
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
    if (!m_network)
        return;
    const QList<QNetworkReply *> pending = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : pending) {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
    }
}

namespace {

QString secondsText(std::chrono::milliseconds limit)
{
    return QString::number(static_cast<double>(limit.count()) / 1000.0);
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

QNetworkReply *WebClient::get(
    const QUrl &url, qint64 maxBytes, std::function<void(const Reply &)> done)
{
    prepare();
    QNetworkRequest request(url);
    request.setSslConfiguration(*m_tls);
    // The body is taken exactly as sent: no compression asked for, none undone.
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirects stay on the update server.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);

    struct State {
        QByteArray body;
        std::optional<QString> stopped; // why the request was ended here
    };
    auto state = std::make_shared<State>();
    auto *silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->setInterval(m_silenceLimit);
    const std::chrono::milliseconds limit = m_silenceLimit;

    QObject::connect(silence, &QTimer::timeout, reply, [reply, state, limit] {
        state->stopped
            = QStringLiteral("the server sent nothing for %1 seconds").arg(secondsText(limit));
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, silence, maxBytes] {
        silence->start();
        state->body += reply->readAll();
        if (state->body.size() > maxBytes && !state->stopped) {
            state->stopped = QStringLiteral("the reply is longer than %1 bytes").arg(maxBytes);
            reply->abort();
        }
    });
    for (auto signal : { &QNetworkReply::metaDataChanged, &QNetworkReply::encrypted })
        QObject::connect(reply, signal, reply, [silence] { silence->start(); });
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, state, silence, maxBytes, done] {
            silence->stop();
            if (!state->stopped && reply->bytesAvailable() > 0)
                state->body += reply->readAll();
            Reply result;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QNetworkReply::NetworkError error = reply->error();
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (state->stopped) {
                result.failure = *state->stopped;
            } else if (state->body.size() > maxBytes) {
                result.failure = QStringLiteral("the reply is longer than %1 bytes").arg(maxBytes);
            } else if (status.isValid() && length.isValid()
                && length.toLongLong() != state->body.size()) {
                result.failure = QStringLiteral("the reply ended after %1 of its %2 bytes")
                                     .arg(state->body.size())
                                     .arg(length.toLongLong());
            } else if (error == QNetworkReply::InsecureRedirectError) {
                // Qt leaves the redirection target empty when it refuses to follow it.
                const QUrl target = reply->url().resolved(
                    QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode));
                result.failure
                    = QStringLiteral("the server sent the request on to another server (%1)")
                          .arg(target.toString());
            } else if (isTransportError(error) || !status.isValid()) {
                result.failure = reply->errorString();
            } else if (!length.isValid() && !isChunked(*reply)) {
                // Such a body ends where the connection does, and Qt reports a connection cut
                // without TLS's close_notify just like a clean end: it cannot be told whole.
                result.failure = QStringLiteral("the server did not say how long the reply is");
            } else {
                result.answered = true;
                result.status = status.toInt();
                result.statusText = QString::fromLatin1(
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
                result.body = std::move(state->body);
            }
            reply->deleteLater();
            done(result);
        });
    silence->start();
    return reply;
}

WebClient::Reply WebClient::fetch(const QUrl &url, qint64 maxBytes)
{
    std::optional<Reply> result;
    bool tooLong = false;
    QPointer<QNetworkReply> reply = get(url, maxBytes, [&](const Reply &r) {
        result = r;
        if (tooLong)
            result->failure = QStringLiteral("the transfer took longer than %1 minutes")
                                  .arg(kMaxTransferTime.count());
    });
    // The request ends by itself (an answer, a failure or the silence limit); this limit only
    // ends one that keeps trickling bytes.
    if (!Wait::until([&] { return result.has_value(); }, kMaxTransferTime) && reply) {
        tooLong = true;
        reply->abort(); // finishes the reply, which reports through the callback above
    }
    return result.value_or(Reply { false, 0, {}, {}, QStringLiteral("the request did not end") });
}
