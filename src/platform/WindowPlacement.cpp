#include "platform/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect WindowPlacement::keptOnScreen(const QRect &frame, const QRect &available)
{
    QRect placed = frame;
    // Right and bottom first, so that a window too large for the screen ends with its top left
    // corner (title bar and menus) on it.
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
    return placed;
}

void WindowPlacement::keepOnScreen(QWidget *window)
{
    // pos() and move() both mean the frame's corner; frameGeometry() can be off by the frame
    // while a move is still waiting for the window to reach the screen.
    const QRect frame(window->pos(), window->frameGeometry().size());
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QRect placed = keptOnScreen(frame, screen->availableGeometry());
    if (placed.topLeft() != frame.topLeft())
        window->move(placed.topLeft());
}

WindowPlacement::OnScreenKeeper::OnScreenKeeper(QObject *parent) : QObject(parent)
{
}

void WindowPlacement::OnScreenKeeper::watch(QWidget *window)
{
    window->installEventFilter(this);
}

bool WindowPlacement::OnScreenKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // A window's Show comes before the window reaches the screen, so it opens in its place.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow())
            keepOnScreen(window);
    }
    return QObject::eventFilter(watched, event);
}
