#pragma once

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
// shown, and again as the window manager frames and places it, until the whole frame is seen on
// the screen. Later moves are the player's own.
class OnScreenKeeper : public QObject {
public:
    explicit OnScreenKeeper(QObject *parent = nullptr);
    void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How often, and how far apart, a shown window is looked at while its frame is not yet
    // known: a window manager frames a window within a few milliseconds of mapping it, so a
    // second is plenty.
    static constexpr int kSettleChecks = 40;
    static constexpr std::chrono::milliseconds kSettleInterval { 25 };

    void settle(QWidget *window);

    // Shown windows not yet seen wholly on the screen, with the looks left for each.
    QHash<QObject *, int> m_settling;
};

} // namespace WindowPlacement
