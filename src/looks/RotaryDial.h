#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// A rotary knob that reports its position as a whole-degree angle, as the pedal's dials do.
//
// Angles are mathematical: the pointer's direction measured counter-clockwise from the
// three o'clock direction, so 0 points right, 90 up, 180 (the same as -180) left and -90 down.
// Angles are kept in -179 ... 180. The usable travel runs clockwise from -135 (lower left,
// minimum) over 180 (left), 90 (top) and 0 (right) to -45 (lower right, maximum); the quarter
// from -135 through -90 to -45 at the bottom is the dead zone. "Travel" below counts degrees
// clockwise from the minimum: 0 at -135, 135 at 90, 270 at -45; 271 ... 359 is the dead zone.
//
// Dragging turns the knob by the angle the pointer moves around its centre; like a hardware
// knob it stops at either end and never crosses the dead zone, however fast the pointer moves.
// The wheel and the keys also move along the usable travel only. Only setAngle() can put the
// knob into the dead zone (the owner decides what to do with such angles).
class QPainter;

class RotaryDial : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int angle READ angle WRITE setAngle NOTIFY angleChanged USER true)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(int pageStep READ pageStep WRITE setPageStep)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QString valueText READ valueText WRITE setValueText)
    Q_PROPERTY(QColor knobColor READ knobColor WRITE setKnobColor)
    Q_PROPERTY(QColor capColor READ capColor WRITE setCapColor)
    Q_PROPERTY(QColor pointerColor READ pointerColor WRITE setPointerColor)
    Q_PROPERTY(QColor arcColor READ arcColor WRITE setArcColor)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)
    Q_PROPERTY(QColor tickColor READ tickColor WRITE setTickColor)
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)

public:
    static constexpr int kMinimumAngle = -135;
    static constexpr int kMaximumAngle = -45;
    static constexpr int kTravel = 270;

    explicit RotaryDial(QWidget *parent = nullptr);
    ~RotaryDial() override;

    int angle() const { return m_angle; }
    // Emits angleChanged only when the position actually changes; -180 and 180 are the same.
    void setAngle(int angle);

    // Step of the arrow keys and of one wheel notch, in degrees of travel (at least 1).
    int singleStep() const { return m_singleStep; }
    void setSingleStep(int degrees);
    // Step of PageUp and PageDown, in degrees of travel (at least 1).
    int pageStep() const { return m_pageStep; }
    void setPageStep(int degrees);

    // Text drawn under the knob; it is also the accessible name unless one was set.
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // The caption as drawn at the current size: one line, two when it wraps at a space, or one
    // elided line when neither fits.
    QStringList captionLines() const;
    // Sets the accessible name, the name a screen reader announces.
    void setName(const QString &name);

    // The value as the owner wants it shown while the knob is turned ("-6 dB"); empty shows
    // the travel as a percentage.
    QString valueText() const { return m_valueText; }
    void setValueText(const QString &text);
    // What is shown while turning: valueText, or the percentage when that is empty.
    QString displayedValue() const;

    QColor knobColor() const { return m_knobColor; }
    void setKnobColor(const QColor &color);
    QColor capColor() const { return m_capColor; }
    void setCapColor(const QColor &color);
    QColor pointerColor() const { return m_pointerColor; }
    void setPointerColor(const QColor &color);
    QColor arcColor() const { return m_arcColor; }
    void setArcColor(const QColor &color);
    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor &color);
    QColor tickColor() const { return m_tickColor; }
    void setTickColor(const QColor &color);
    QColor focusColor() const { return m_focusColor; }
    void setFocusColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Angle arithmetic shared by drawing, input and tests.
    static int normalizedAngle(int angle);
    static int travelOf(int angle);
    static int angleAtTravel(int travel);
    static bool isInDeadZone(int angle);
    // The travel of an angle, a dead-zone angle counting as the nearer end.
    static int usableTravelOf(int angle);

signals:
    void angleChanged(int angle);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Geometry {
        QRectF area;
        QPointF c;
        double side = 0;
        double arcWidth = 0;
        double arcRadius = 0;
        double knobRadius = 0;
        QRectF arcRect() const;
    };
    struct BodyColors {
        QColor knob, cap, track, tick;
        bool operator==(const BodyColors &) const = default;
    };
    Geometry geometry() const;
    void paintBody(QPainter &p, const Geometry &g, const BodyColors &colors) const;

    void stepBy(int degrees);
    void turnTo(int angle);
    void showValueForAWhile();
    QRectF knobRect() const;
    QRectF captionRect() const;
    double pointerAngleAt(const QPointF &pos) const;
    QColor effective(const QColor &chosen, QPalette::ColorRole fallback) const;

    int m_angle = kMinimumAngle;
    int m_singleStep = 1;
    int m_pageStep = 27;
    QString m_caption;
    QString m_valueText;
    QColor m_knobColor;
    QColor m_capColor;
    QColor m_pointerColor;
    QColor m_arcColor;
    QColor m_trackColor;
    QColor m_tickColor;
    QColor m_focusColor;
    QColor m_textColor;

    bool m_dragging = false;
    double m_lastPointerAngle = 0.0;
    double m_dragTravel = 0.0;
    int m_wheelRemainder = 0;
    bool m_showingValue = false;
    QTimer m_valueTimer;

    // The knob's unmoving parts, drawn once for this size and these colours.
    QPixmap m_body;
    QSize m_bodySize;
    QRectF m_bodyArea;
    BodyColors m_bodyColors;
};
