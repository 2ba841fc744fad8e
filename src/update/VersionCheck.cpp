/*
 * Runs one editor version request at a time over the shared web client and turns its reply into an
 * Outcome sent through finished(). Failures are shown to the player as messages. A valid answer is
 * kept as newAppVersion() and logged beside the current version.
 */
#include "update/VersionCheck.h"

#include "log/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "update/UpdateServer.h"
#include "update/UpdateTexts.h"
#include "update/VersionNumber.h"

namespace {

// A server's answer shown in a message: at most a line's worth, control characters shown as
// "?" so that the message shows what came, not what it would do to the log.
QString quoted(const QByteArray &body)
{
    // At most 40 bytes are decoded, and a longer body gets "..." after them, so a 100-byte answer
    // shows its first 40 bytes followed by "...".
    constexpr qsizetype kShown = 40;
    QString text = QString::fromUtf8(body.left(kShown));
    for (QChar &c : text) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    if (body.size() > kShown)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

VersionCheck::VersionCheck(
    WebClient &web, const UpdateServer &server, ConsoleLog &log, Dialogs &dialogs)
    : m_web(web), m_server(server), m_log(log), m_dialogs(dialogs)
{
}

bool VersionCheck::start(const QString &currentAppVersion)
{
    if (!m_server.configured()) {
        m_log.ConsolePrint(m_server.problem());
        return false;
    }
    // A second start while a check runs reports success without a new request: the running
    // request's finished() serves both, and the current version stays the one from the first call.
    if (m_running)
        return true;
    m_running = true;
    m_currentAppVersion = currentAppVersion;
    m_transfer = m_web.get(m_server.url(UpdateServer::kEditorVersionPath), WebClient::kMaxTextBytes,
        [this](const WebClient::Reply &reply) {
            const Outcome outcome = WebRequestCompleted(reply);
            // m_running is cleared before finished() is emitted, so a slot may start a new check
            // at once.
            m_running = false;
            emit finished(outcome);
        });
    return true;
}

void VersionCheck::stop()
{
    if (m_transfer)
        m_transfer->end();
    m_running = false;
}

VersionCheck::Outcome VersionCheck::WebRequestCompleted(const WebClient::Reply &reply)
{
    if (!reply.answered) {
        m_dialogs.message(UpdateTexts::kVersionCheckFailed.arg(
            QStringLiteral("no answer came from the update server (%1)").arg(reply.failure)));
        return Outcome::Failed;
    }
    if (reply.status != 200) {
        m_dialogs.message(UpdateTexts::kError + reply.statusText);
        return Outcome::Failed;
    }
    // The body is read as it came, so any character besides digits and points, such as a line
    // break, makes the answer no version number.
    const QString version = QString::fromUtf8(reply.body);
    if (!VersionNumber::of(version)) {
        m_dialogs.message(UpdateTexts::kVersionCheckFailed.arg(
            QStringLiteral("the server's answer %1 is not a version number")
                .arg(quoted(reply.body))));
        return Outcome::Failed;
    }
    m_newAppVersion = version;
    m_log.ConsolePrint(UpdateTexts::kCurrentAppVersionLog + m_currentAppVersion);
    m_log.ConsolePrint(UpdateTexts::kNewAppVersionLog + m_newAppVersion);
    return VersionNumber::isNewer(m_newAppVersion, m_currentAppVersion) ? Outcome::Newer
                                                                        : Outcome::NotNewer;
}
