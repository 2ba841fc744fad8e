#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMenu;
struct EditorContext;

// Settings > Look: one item for each look the menu offers ("0" to "6"), the current look
// ticked. Choosing an item applies its look at once and remembers it in "style.txt"; the
// looks themselves are WindowStyles'.
class LookMenu : public QObject {
    Q_OBJECT
public:
    LookMenu(QMenu *menuLook, EditorContext &context, QObject *parent);

    // Fills the menu; called once by the main window's creation.
    void CreateLookItems();
    // Applies look index, writes it to "style.txt" and ticks it; a file that cannot be written
    // is reported and the look stays on screen.
    void menuLookClickItem(int index);

    // The items, in the menu's order; style 7 is never offered.
    const QList<QAction *> &items() const { return m_items; }

private:
    void tickCurrentLook();

    QMenu *m_menu;
    EditorContext &m_context;
    QList<QAction *> m_items;
};
