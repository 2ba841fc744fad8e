#include "desktop/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

bool WindowPlacement::keepOnScreen(QWidget *window)
{
    // pos() and move() both mean the frame's corner; frameGeometry() can be off by the frame
    // while a move is still waiting for the window to reach the screen.
    const QRect frame(window->pos(), window->frameGeometry().size());
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return false;
    const QRect placed = keptOnScreen(frame, screen->availableGeometry());
    if (placed.topLeft() == frame.topLeft())
        return false;
    window->move(placed.topLeft());
    return true;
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
    switch (event->type()) {
    case QEvent::Show:
        // A window's Show comes before the window reaches the screen, so it opens in its place
        // as far as its frame is known then. A window manager frames it only once it is
        // mapped, and may put its title bar above the screen: until then it is checked again.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            auto *window = static_cast<QWidget *>(watched);
            keepOnScreen(window);
            if (QWindow *handle = window->windowHandle()) {
                const bool looking = m_settling.contains(window);
                m_settling.insert(window, QDeadlineTimer(kSettleTime));
                handle->installEventFilter(this); // once: Qt drops a second installation
                if (!looking)
                    lookAgainSoon(window);
            }
        }
        break;
    case QEvent::Expose:
        if (watched->isWindowType()) {
            auto *handle = static_cast<QWindow *>(watched);
            for (auto it = m_settling.cbegin(); it != m_settling.cend(); ++it) {
                auto *window = static_cast<QWidget *>(it.key());
                if (window->windowHandle() == handle) {
                    settle(window);
                    break;
                }
            }
        }
        break;
    case QEvent::Move:
        if (m_settling.contains(watched))
            settle(static_cast<QWidget *>(watched));
        break;
    case QEvent::Hide:
    case QEvent::Destroy:
        m_settling.remove(watched);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::OnScreenKeeper::settle(QWidget *window)
{
    const auto found = m_settling.find(window);
    if (found == m_settling.end())
        return;
    if (!window->isVisible() || !window->windowHandle() || found.value().hasExpired()) {
        m_settling.erase(found);
        return;
    }
    // While the window manager builds the frame, Qt may see it smaller than the window (a
    // frame window not yet sized); a later look finds it done.
    if (!window->frameGeometry().contains(window->geometry()))
        return;
    keepOnScreen(window);
}

void WindowPlacement::OnScreenKeeper::lookAgainSoon(QWidget *window)
{
    QTimer::singleShot(kSettleInterval, this, [this, guarded = QPointer<QWidget>(window)] {
        if (!guarded || !m_settling.contains(guarded))
            return;
        settle(guarded);
        if (m_settling.contains(guarded))
            lookAgainSoon(guarded);
    });
}
