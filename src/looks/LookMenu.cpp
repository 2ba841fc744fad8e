/*
 * Fills a menu with one checkable item per look the menu offers, labelled by its index and grouped
 * so only one stays ticked. Clicking an item asks WindowStyles to apply and store that look in the
 * maker folder. A failed write is reported with the file's native path. The editor state's Look
 * changes only when the look was applied, and the ticks are always re-read from that state, so the
 * menu shows what is in effect rather than what was clicked.
 */
#include "looks/LookMenu.h"

#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "editor/SettingsFiles.h"
#include "looks/WindowStyles.h"
#include "platform/Dialogs.h"
#include "presets/PresetFile.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QMenu>

LookMenu::LookMenu(QMenu *menuLook, EditorContext &context, QObject *parent)
    : QObject(parent), m_menu(menuLook), m_context(context)
{
}

void LookMenu::CreateLookItems()
{
    // One look at a time: the current one is ticked.
    auto *looks = new QActionGroup(m_menu);
    for (int index = 0; index < WindowStyles::kMenuStyleCount; ++index) {
        // The label is the index itself; the object name is stable for each index.
        QAction *item = m_menu->addAction(QString::number(index));
        item->setObjectName(QStringLiteral("menuLookItem%1").arg(index));
        item->setCheckable(true);
        looks->addAction(item);
        // The index is captured by value, so each item applies its own look.
        connect(item, &QAction::triggered, this, [this, index] { menuLookClickItem(index); });
        m_items.append(item);
    }
    tickCurrentLook();
}

void LookMenu::menuLookClickItem(int index)
{
    bool applied = false;
    QString writeError;
    const QString folder = m_context.settings.makerFolder();
    // A failure that reports no write error shows no message.
    if (!WindowStyles().chooseStyle(index, folder, &applied, &writeError)
        && !writeError.isEmpty()) {
        m_context.dialogs.message(PresetFile::kSaveError
            + QDir::toNativeSeparators(QDir(folder).filePath(SettingsFiles::StyleFile))
            + QStringLiteral(": ") + writeError);
    }
    // Qt's action group has already ticked the clicked item; re-ticking from the state moves the
    // tick back when the look was not applied.
    if (applied)
        m_context.state.Look = index;
    tickCurrentLook();
}

void LookMenu::tickCurrentLook()
{
    // A look the menu does not offer (or none) leaves every item unticked.
    for (int index = 0; index < m_items.size(); ++index)
        m_items.at(index)->setChecked(index == m_context.state.Look);
}
