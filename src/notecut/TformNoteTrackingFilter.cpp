/*
 * Builds the note-cut tool window: one check box per note of NoteCutFilter, four to a row, with
 * Save and Get buttons below. Each box's toggle goes to noteChanged, which passes the tick to the
 * filter. When the filter refuses it, the box is unticked again. Every box is then enabled or
 * disabled as the filter allows. Save calls the filter's own Save.
 */
#include "notecut/TformNoteTrackingFilter.h"

#include "editor/EditorContext.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
constexpr int kClientWidth = 222;
constexpr int kClientHeight = 115;
constexpr int kBoxesPerRow = 4;
} // namespace

// The filter is built from the context's transport, exchange and log; Qt::Tool makes this a tool
// window over its parent.
TformNoteTrackingFilter::TformNoteTrackingFilter(EditorContext &context, QWidget *parent)
    : QWidget(parent, Qt::Tool), m_filter(context.transport, context.exchange, context.log)
{
    setObjectName(QStringLiteral("TformNoteTrackingFilter"));
    setWindowTitle(QStringLiteral("Note Cut"));

    auto *layout = new QGridLayout(this);
    for (int note = 0; note < NoteCutFilter::kNoteCount; ++note) {
        const NoteCutFilter::Note &n = NoteCutFilter::kNotes.at(note);
        auto *box = new QCheckBox(QString::fromLatin1(n.name), this);
        box->setObjectName(QString::fromLatin1(n.control));
        // Row and column come from the note's index: with four boxes a row, note 5 lands in row 1,
        // column 1.
        layout->addWidget(box, note / kBoxesPerRow, note % kBoxesPerRow);
        connect(box, &QCheckBox::toggled, this,
            [this, note](bool ticked) { noteChanged(note, ticked); });
        m_boxes.at(note) = box;
    }
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Get has never had anything to do: the pedal does not report its note filter.
    btnGet = new QPushButton(QStringLiteral("Get"), this);
    btnGet->setObjectName(QStringLiteral("btnGet"));
    layout->addWidget(btnSave, 2, 0, 1, 2);
    layout->addWidget(btnGet, 2, 2, 1, 2);
    connect(btnSave, &QPushButton::clicked, this, &TformNoteTrackingFilter::btnSaveClick);

    resize(kClientWidth, kClientHeight);
}

void TformNoteTrackingFilter::noteChanged(int note, bool ticked)
{
    if (!m_filter.setTicked(note, ticked)) {
        // A third note: the box goes back, whoever ticked it.
        const QSignalBlocker blocker(m_boxes.at(note));
        // Signals are blocked so unticking the box does not call noteChanged again with false.
        m_boxes.at(note)->setChecked(false);
    }
    // Every box is refreshed, not only the one changed, so each box's enabled state matches the
    // filter's canChange after any tick.
    for (int other = 0; other < NoteCutFilter::kNoteCount; ++other)
        m_boxes.at(other)->setEnabled(m_filter.canChange(other));
}

void TformNoteTrackingFilter::btnSaveClick()
{
    m_filter.Save();
}
