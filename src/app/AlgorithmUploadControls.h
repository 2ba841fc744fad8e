#pragma once

#include "algorithms/AlgorithmUpload.h"
#include "link/StatusRequest.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AlgorithmUploadRun;
class QAction;
class QLabel;
class QPushButton;
class QTimer;
struct EditorContext;

// Wires Upload Selected and File > Load Effect From File to the algorithm upload: the status
// label while an image goes out and when it did not arrive, and the check timer that marks a
// wait gone too long. The upload itself is AlgorithmUpload's and AlgorithmUploadRun's.
class AlgorithmUploadControls : public QObject {
    Q_OBJECT
public:
    // The main window's controls this class wires.
    struct Controls {
        QPushButton *btnUpload = nullptr;
        QAction *menuLoadAlgorithmFromFile = nullptr;
        QLabel *lblStatus = nullptr;
        QTimer *UploadCheckTimer = nullptr;
    };
    // The status request with what the main window makes of it; run once the pedal has
    // replied to a carried image.
    using RequestStatus = std::function<StatusRequest::Outcome()>;

    AlgorithmUploadControls(const Controls &controls, RequestStatus requestStatus,
        EditorContext &context, QObject *parent);
    ~AlgorithmUploadControls() override;

    AlgorithmUpload &upload() { return *m_upload; }

    void btnUploadClick();
    void menuLoadAlgorithmFromFileClick();
    void UploadCheckTimerTimer();

private:
    void showUploadResult(AlgorithmUpload::Outcome outcome);

    Controls m_controls;
    RequestStatus m_requestStatus;
    EditorContext &m_context;
    std::unique_ptr<AlgorithmUpload> m_upload;
    std::unique_ptr<AlgorithmUploadRun> m_uploadRun;
    QString m_algorithmFolder; // where the file dialog opens: the folder of the last file
};
