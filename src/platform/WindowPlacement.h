#pragma once

#include <QObject>
#include <QRect>

class QWidget;

// Where a window opens: at its designed place when that fits on the screen, otherwise moved
// back onto the screen's available area (a debug console designed for left 1075 would open
// mostly off a 1280-pixel-wide screen).
namespace WindowPlacement {

// frame moved by as little as possible so that it lies within available; a frame larger than
// available keeps its top left corner on it.
QRect keptOnScreen(const QRect &frame, const QRect &available);

// Moves a window onto the screen it is mostly on (or its own) when it sticks out.
void keepOnScreen(QWidget *window);

// Keeps each watched window on the screen whenever it is shown.
class OnScreenKeeper : public QObject {
public:
    explicit OnScreenKeeper(QObject *parent = nullptr);
    void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace WindowPlacement
