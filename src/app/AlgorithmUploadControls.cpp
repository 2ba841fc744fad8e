/*
 * Ties the Upload button, the Load From File action and the check timer to one AlgorithmUpload and
 * one AlgorithmUploadRun, built here from the EditorContext. AlgorithmUpload's status text goes to
 * lblStatus. AlgorithmUploadRun's onWaiting starts UploadCheckTimer when the reply wait begins and
 * stops it when the wait ends, so the timer only marks waits that run long. After each started
 * upload the outcome is shown and finish decides whether polling resumes.
 */
#include "app/AlgorithmUploadControls.h"

#include "algorithms/AlgorithmUploadRun.h"
#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "platform/Dialogs.h"
#include "session/LinkSession.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

AlgorithmUploadControls::AlgorithmUploadControls(
    const Controls &controls, RequestStatus requestStatus, EditorContext &context, QObject *parent)
    : QObject(parent),
      m_controls(controls),
      m_requestStatus(std::move(requestStatus)),
      m_context(context),
      m_upload(std::make_unique<AlgorithmUpload>(
          context.transport, context.exchange, context.log, context.resources)),
      m_uploadRun(std::make_unique<AlgorithmUploadRun>(
          *m_upload, context.session, context.exchange, context.dialogs))
{
    m_upload->onStatus = [this](const QString &text) { m_controls.lblStatus->setText(text); };
    m_uploadRun->onWaiting = [this](bool waiting) {
        if (waiting)
            m_controls.UploadCheckTimer->start();
        else
            m_controls.UploadCheckTimer->stop();
    };
    connect(m_controls.btnUpload, &QPushButton::clicked, this,
        &AlgorithmUploadControls::btnUploadClick);
    connect(m_controls.menuLoadAlgorithmFromFile, &QAction::triggered, this,
        &AlgorithmUploadControls::menuLoadAlgorithmFromFileClick);
    connect(m_controls.UploadCheckTimer, &QTimer::timeout, this,
        &AlgorithmUploadControls::UploadCheckTimerTimer);
}

AlgorithmUploadControls::~AlgorithmUploadControls() = default;

void AlgorithmUploadControls::UploadCheckTimerTimer()
{
    // Only the label changes; the wait itself goes on.
    m_controls.lblStatus->setText(AlgorithmUpload::kUploadFailed);
}

void AlgorithmUploadControls::showUploadResult(AlgorithmUpload::Outcome outcome)
{
    // No reply within the limit, or the pedal vanished or was unlinked: the image did not
    // arrive, whatever the label said while it went out.
    if (outcome == AlgorithmUpload::Outcome::NoReply
        || outcome == AlgorithmUpload::Outcome::QueryFailed)
        m_controls.lblStatus->setText(AlgorithmUpload::kUploadFailed);
}

void AlgorithmUploadControls::btnUploadClick()
{
    const AlgorithmUploadRun::Result result
        = m_uploadRun->uploadCarried(m_context.state.SelectedEffectName);
    if (!result.started)
        return;
    // The status is requested only after a carried image was answered; file uploads do not request
    // it.
    if (result.outcome == AlgorithmUpload::Outcome::Replied)
        m_requestStatus();
    showUploadResult(result.outcome);
    // Called after the label is set, so resumed polling cannot overwrite the result before it is
    // shown.
    m_uploadRun->finish(result);
}

void AlgorithmUploadControls::menuLoadAlgorithmFromFileClick()
{
    // Checked before the file dialog, so no dialog opens while another exchange holds the link.
    if (m_context.session.isBusy())
        return;
    const QString path = m_context.dialogs.openFileName(
        QStringLiteral("Open"), AlgorithmUpload::kFileFilter, m_algorithmFolder);
    if (path.isEmpty())
        return;
    const AlgorithmUploadRun::Result result = m_uploadRun->uploadFile(path);
    if (!result.started)
        return;
    // The folder is remembered only once an upload started, that is, the file was readable, the
    // player said Yes and the session was free.
    m_algorithmFolder = QFileInfo(path).absolutePath();
    showUploadResult(result.outcome);
    m_uploadRun->finish(result);
}
