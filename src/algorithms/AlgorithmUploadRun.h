#pragma once

#include "algorithms/AlgorithmUpload.h"

#include <QString>

#include <functional>

class Dialogs;
class LinkSession;
class MessageExchange;

// An algorithm upload from the player's question to the end: the link held for it alone, the
// periodic read off, the pedal bypassed, failed bridge calls reported, and the periodic read on
// again afterwards where it should be.
class AlgorithmUploadRun {
public:
    AlgorithmUploadRun(
        AlgorithmUpload &upload, LinkSession &session, MessageExchange &exchange, Dialogs &dialogs);

    struct Result {
        bool started = false; // false: the player said No, or another exchange was waiting
        AlgorithmUpload::Outcome outcome = AlgorithmUpload::Outcome::NothingSent;
        bool resumePolling = false; // whether the periodic read goes on afterwards
    };

    // The carried image of the selected effect.
    Result uploadCarried(const QString &effectName);
    // An algorithm file; one that cannot be sent whole is refused (the player is told) before
    // anything reaches the pedal.
    Result uploadFile(const QString &path);
    // After the window has shown the result: the periodic read goes on when it should. A pedal
    // that vanished or was unlinked during the upload is not read again.
    void finish(const Result &result);

    // Called with true while the pedal's reply is awaited, and with false when it ends: the
    // window marks a slow upload failed.
    std::function<void(bool)> onWaiting;

private:
    template <typename Send>
    AlgorithmUpload::Outcome send(std::chrono::milliseconds bypassPause, Send &&sendImage);

    AlgorithmUpload &m_upload;
    LinkSession &m_session;
    MessageExchange &m_exchange;
    Dialogs &m_dialogs;
};
