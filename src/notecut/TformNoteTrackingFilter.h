#pragma once

#include "fx/NoteCutFilter.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QPushButton;
struct EditorContext;

// The note-cut window, "Note Cut": eight note boxes, at most two ticked, and Save to send them.
// It is created with the other windows; no command of the editor shows it.
class TformNoteTrackingFilter : public QWidget {
    Q_OBJECT

public:
    explicit TformNoteTrackingFilter(EditorContext &context, QWidget *parent = nullptr);

    NoteCutFilter &filter() { return m_filter; }

private:
    void noteChanged(int note, bool ticked);
    void btnSaveClick();

    NoteCutFilter m_filter;
    std::array<QCheckBox *, NoteCutFilter::kNoteCount> m_boxes {};
    QPushButton *btnSave;
    QPushButton *btnGet;
};
