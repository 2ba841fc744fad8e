#pragma once

#include "update/UpdateServer.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// HTTPS GET requests to the update server that never freeze the windows: a request runs while
// the event loop does, and ends when the server stays silent longer than the silence limit.
// Replies are taken whole and uncompressed; the certificate is always verified.
class WebClient : public QObject {
    Q_OBJECT
public:
    // A version text is a handful of characters; an answer much longer is no version.
    static constexpr qint64 kMaxTextBytes = 1024;
    // The updater program is a few megabytes; far more is no updater.
    static constexpr qint64 kMaxDownloadBytes = 256 * 1024 * 1024;
    // A transfer that keeps trickling never meets the silence limit; this ends it.
    static constexpr std::chrono::minutes kMaxTransferTime { 30 };

    struct Reply {
        // The server answered with a status and its whole body arrived.
        bool answered = false;
        int status = 0;
        QString statusText;
        QByteArray body;
        // When not answered: why ("Connection refused", "the server sent nothing for 20
        // seconds", ...).
        QString failure;
    };

    explicit WebClient(const UpdateSettings &settings, QObject *parent = nullptr);
    ~WebClient() override;

    // Starts a GET; done runs once with the reply, never before get() returns. A body longer
    // than maxBytes ends the request as a failure.
    // Returns the request, which deletes itself once done has run.
    QNetworkReply *get(const QUrl &url, qint64 maxBytes, std::function<void(const Reply &)> done);
    // A GET that returns when the request has ended, with events running meanwhile.
    Reply fetch(const QUrl &url, qint64 maxBytes);

private:
    void prepare();

    QList<QSslCertificate> m_extraTrusted;
    QNetworkAccessManager *m_network = nullptr;
    // Even an empty configuration loads the TLS backend, so it waits for the first request.
    std::optional<QSslConfiguration> m_tls;
    std::chrono::milliseconds m_silenceLimit;
};
