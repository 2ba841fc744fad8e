#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QRect>

#include <chrono>

class QWidget;

// Where a window opens: at its designed place when that fits on the screen, otherwise moved
// back onto the screen's available area (a debug console designed for left 1075 would open
// mostly off a 1280-pixel-wide screen).
namespace WindowPlacement {

// frame moved by as little as possible so that it lies within available; a frame larger than
// available keeps its top left corner on it.
QRect keptOnScreen(const QRect &frame, const QRect &available);

// Moves a window onto the screen it is mostly on (or its own) when it sticks out; true when it
// asked for a move.
bool keepOnScreen(QWidget *window);

// Keeps each watched window on the screen whenever it is shown, frame and all: once when it is
// shown, and again as the window manager frames and places it, for the first seconds after it
// is shown. Only a frame that lies off the screen is moved; later moves are the player's own.
class OnScreenKeeper : public QObject {
public:
    explicit OnScreenKeeper(QObject *parent = nullptr);
    void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How long, and how often, a shown window is looked at. A window manager frames a window
    // within milliseconds of mapping it, but Qt learns of the frame later, and on a loaded
    // machine much later (over three seconds with both cores building): a window that looked
    // whole once may be framed off the screen after.
    static constexpr std::chrono::milliseconds kSettleTime { 10000 };
    static constexpr std::chrono::milliseconds kSettleInterval { 25 };

    void settle(QWidget *window);
    void lookAgainSoon(QWidget *window);

    // Shown windows still being looked at, with when that ends.
    QHash<QObject *, QDeadlineTimer> m_settling;
};

} // namespace WindowPlacement
