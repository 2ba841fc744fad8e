#pragma once

#include "update/UpdateServer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

// What a request to the update server came to.
struct WebReply {
    // The server answered with a status and its whole body arrived.
    bool answered = false;
    int status = 0;
    QString statusText;
    // A text's body; a download's body went to its file instead.
    QByteArray body;
    // The body's length in bytes.
    qint64 size = 0;
    // A download: the whole body of a 200 answer has replaced the file.
    bool saved = false;
    // A download whose whole body came but was refused by its check: why (the file was left
    // as it was).
    QString refused;
    // When not answered: why ("Connection refused", "the server sent nothing for 20 seconds",
    // ...).
    QString failure;
};

// One request under way (see WebClient). It deletes itself once it has reported or ended.
class WebTransfer : public QObject {
    Q_OBJECT
public:
    ~WebTransfer() override;
    // Ends the request without reporting; a file being downloaded stays as it was.
    void end();

signals:
    // Bytes of the body received so far, of total (-1: the server did not say).
    void progress(qint64 received, qint64 total);

private:
    friend class WebClient;
    WebTransfer(QNetworkReply *reply, qint64 maxBytes, const QString &file,
        std::chrono::milliseconds silenceLimit, std::function<QString(const QByteArray &)> check,
        std::function<void(const WebReply &)> done, QObject *parent);
    void stop(const QString &why);
    void receive();
    void finish();
    WebReply judge();
    // Writes a download's bytes to its file; false (after stopping the request) on failure.
    bool write(const QByteArray &data);
    QString writeFailure() const;

    QNetworkReply *m_reply;
    QTimer *m_silence;
    QTimer *m_overall;
    std::chrono::milliseconds m_silenceLimit;
    qint64 m_maxBytes;
    qint64 m_received = 0;
    QByteArray m_body; // a text's body
    QString m_target; // a download's file; empty for a text
    std::unique_ptr<QSaveFile> m_file;
    QCryptographicHash m_digest { QCryptographicHash::Sha512 }; // of a download's body
    std::function<QString(const QByteArray &)> m_check;
    std::optional<QString> m_stopped; // why the request was ended here
    std::function<void(const WebReply &)> m_done;
};

// HTTPS GET requests to the update server that never freeze the windows: a request runs while
// the event loop does and reports through a callback. It ends when the server stays silent
// longer than the silence limit, or when it has taken kMaxTransferTime in all.
// Replies are taken whole and uncompressed; the certificate is always verified.
class WebClient : public QObject {
    Q_OBJECT
public:
    using Reply = WebReply;

    // A version text is a handful of characters; an answer much longer is no version.
    static constexpr qint64 kMaxTextBytes = 1024;
    // A transfer that keeps trickling never meets the silence limit; this ends it.
    static constexpr std::chrono::minutes kMaxTransferTime { 30 };

    // Asked before a download replaces its file, with the SHA-512 digest of the whole body:
    // empty to keep it, else why not.
    using Check = std::function<QString(const QByteArray &sha512)>;

    explicit WebClient(const UpdateSettings &settings, QObject *parent = nullptr);
    ~WebClient() override;

    // Starts a GET for a short text, kept in memory. done runs once with the reply, never
    // before get() returns. A body longer than maxBytes ends the request as a failure.
    WebTransfer *get(const QUrl &url, qint64 maxBytes, std::function<void(const Reply &)> done);
    // Starts a GET whose body is written to the file as it arrives, never held in memory. Only
    // the whole, non-empty body of a 200 answer replaces the file, once written out completely;
    // anything else leaves it as it was, and so does a body that check refuses. A body longer
    // than maxBytes ends the request as a failure.
    WebTransfer *download(const QUrl &url, const QString &file, qint64 maxBytes, Check check,
        std::function<void(const Reply &)> done);
    // Ends every request under way without reporting.
    void endAll();
    // The longest download to take (UpdateSettings::maxDownloadBytes).
    qint64 maxDownloadBytes() const { return m_maxDownloadBytes; }

private:
    WebTransfer *start(const QUrl &url, qint64 maxBytes, const QString &file, Check check,
        std::function<void(const Reply &)> done);
    void prepare();

    QList<QSslCertificate> m_extraTrusted;
    QNetworkAccessManager *m_network = nullptr;
    // Even an empty configuration loads the TLS backend, so it waits for the first request.
    std::optional<QSslConfiguration> m_tls;
    std::chrono::milliseconds m_silenceLimit;
    qint64 m_maxDownloadBytes;
};
