/*
 * Carries an algorithm upload from the player's question to its end, around AlgorithmUpload. Each
 * entry point checks LinkSession's busy state, asks the player through Dialogs and stops periodic
 * polling. send then puts the pedal in bypass, pauses, turns error reporting on and brackets the
 * actual send with onWaiting(true) and onWaiting(false). The returned Result says whether anything
 * started and whether polling should resume, and finish acts on that.
 */
#include "algorithms/AlgorithmUploadRun.h"

#include "fx/FxMessages.h"
#include "link/MessageExchange.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"
#include "session/LinkSession.h"

AlgorithmUploadRun::AlgorithmUploadRun(
    AlgorithmUpload &upload, LinkSession &session, MessageExchange &exchange, Dialogs &dialogs)
    : m_upload(upload), m_session(session), m_exchange(exchange), m_dialogs(dialogs)
{
}

template <typename Send>
AlgorithmUpload::Outcome AlgorithmUploadRun::send(
    std::chrono::milliseconds bypassPause, Send &&sendImage)
{
    const MessageExchange::Busy busy(m_exchange);
    m_exchange.SendHexCommand(FxMessages::bypassMessage(true));
    // Gives the pedal time after the bypass message before the image goes out: 40 ms for a carried
    // image, 400 ms for a file.
    Wait::pause(bypassPause);
    m_session.setReportErrors(true);
    if (onWaiting)
        onWaiting(true);
    const AlgorithmUpload::Outcome outcome = sendImage();
    if (onWaiting)
        onWaiting(false);
    return outcome;
}

AlgorithmUploadRun::Result AlgorithmUploadRun::uploadCarried(const QString &effectName)
{
    Result result;
    // Checked before polling is stopped, so a busy session leaves everything as it was and started
    // stays false.
    if (m_session.isBusy())
        return result;
    m_session.stopPolling();
    if (m_dialogs.confirm(AlgorithmUpload::kQuestion) == Dialogs::Answer::No) {
        // Polling was stopped before the question, so a No turns it back on.
        m_session.startPolling();
        return result;
    }
    if (m_session.isBusy()) // something started while the question was open
        return result;
    result.started = true;
    // Set unconditionally, because this path stopped the polling itself just above.
    result.resumePolling = true;
    result.outcome = send(std::chrono::milliseconds(40),
        [&] { return m_upload.uploadCarried(effectName); });
    return result;
}

AlgorithmUploadRun::Result AlgorithmUploadRun::uploadFile(const QString &path)
{
    Result result;
    QByteArray image;
    QString error;
    if (!AlgorithmUpload::readFile(path, image, error)) {
        m_dialogs.message(error);
        return result;
    }
    // Here the question comes before polling is touched, so a No has nothing to undo.
    if (m_dialogs.confirm(AlgorithmUpload::kQuestion) == Dialogs::Answer::No)
        return result;
    if (m_session.isBusy())
        return result;
    // The periodic read would take the pedal's reply.
    result.resumePolling = m_session.isPolling();
    m_session.stopPolling();
    result.started = true;
    result.outcome = send(std::chrono::milliseconds(400),
        [&] { return m_upload.uploadFile(path, image); });
    return result;
}

void AlgorithmUploadRun::finish(const Result &result)
{
    // After a QueryFailed outcome polling is not resumed, even when resumePolling is set.
    if (result.outcome != AlgorithmUpload::Outcome::QueryFailed && result.resumePolling)
        m_session.resumePolling();
}
