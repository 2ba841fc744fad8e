/*
 * A round knob widget holding an angle in degrees, from -179 to 180, counter-clockwise from three
 * o'clock. Its usable travel runs clockwise from kMinimumAngle for kTravel degrees, and the rest
 * of the circle is a dead zone. Dragging, the wheel and the keys all turn the angle into travel,
 * move and clamp it, then go back through turnTo and setAngle, which emits angleChanged and tells
 * screen readers. After each turn a single-shot timer keeps the value on screen for a while.
 * Painting reuses a cached pixmap of the still parts, and the arc, pointer, focus ring and text
 * are drawn over it.
 */
#include "looks/RotaryDial.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The timer restarts on every turn and on release, so a steady turn keeps the value on screen.
constexpr int kValueShownMs = 1200;
// A pointer this close to the centre gives no usable direction.
constexpr double kDeadCentreRadius = 4.0;
// Eleven ticks split the travel into ten equal steps; the first sits at kMinimumAngle and the last
// at the far end.
constexpr int kTickCount = 11;
// One knurling line every 9 degrees around the skirt.
constexpr int kGripCount = 40;

// Folds a difference of pointer angles into (-180, 180]: 350 becomes -10 and -190 becomes 170. A
// pointer crossing nine o'clock from 179 to -179 therefore counts as a 2 degree turn, not -358.
double normalizedDegrees(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d <= -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

// Screen direction of a dial angle, for QPainter's angle-based calls and for trigonometry.
QPointF pointOnCircle(const QPointF &centre, double radius, double mathDegrees)
{
    const double r = qDegreesToRadians(mathDegrees);
    // y is negated because screen y grows downward, while dial angles turn counter-clockwise.
    return centre + QPointF(radius * std::cos(r), -radius * std::sin(r));
}

// Screen readers see the knob as a dial whose value is its angle and whose text is the value
// the owner shows.
class RotaryDialAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit RotaryDialAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Dial) { }

    // Gives Qt the value interface, so screen readers can read and set the angle; every other
    // interface comes from QAccessibleWidget.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return dial()->displayedValue();
        // The caption serves as the name only when no accessible name has been set.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return dial()->caption();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return dial()->angle(); }
    void setCurrentValue(const QVariant &value) override { dial()->setAngle(value.toInt()); }
    // These bounds are the range normalizedAngle produces; it includes the dead zone.
    QVariant maximumValue() const override { return 180; }
    QVariant minimumValue() const override { return -179; }
    QVariant minimumStepSize() const override { return dial()->singleStep(); }

private:
    RotaryDial *dial() const { return static_cast<RotaryDial *>(widget()); }
};

QAccessibleInterface *rotaryDialAccessibleFactory(const QString &className, QObject *object)
{
    // Qt asks every installed factory about each object; returning null for anything but a
    // RotaryDial lets the others and the default answer.
    if (className == QLatin1String("RotaryDial") && object && object->isWidgetType())
        return new RotaryDialAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

RotaryDial::RotaryDial(QWidget *parent) : QWidget(parent)
{
    // A function-local static runs its initializer once per process, so the first dial constructed
    // installs the factory and no later dial installs it again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rotaryDialAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    // StrongFocus lets both tab and click give the dial the keyboard for keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_valueTimer.setSingleShot(true);
    m_valueTimer.setInterval(kValueShownMs);
    // The timeout hides the value only when no drag is under way; mouseReleaseEvent starts the
    // timer again after a drag.
    connect(&m_valueTimer, &QTimer::timeout, this, [this] {
        if (!m_dragging) {
            m_showingValue = false;
            update();
        }
    });
}

RotaryDial::~RotaryDial() = default;

int RotaryDial::normalizedAngle(int angle)
{
    // Brings any angle into -179..180: 540 gives 180, 181 gives -179 and -190 gives 170. The
    // second modulo is there because a C++ remainder of a negative number is negative.
    int a = ((angle % 360) + 360) % 360;
    return a > 180 ? a - 360 : a;
}

int RotaryDial::travelOf(int angle)
{
    // Clockwise distance from kMinimumAngle, in 0..359. kMinimumAngle - 10 has travel 10, while
    // kMinimumAngle + 10, a step the other way, has travel 350.
    return ((kMinimumAngle - angle) % 360 + 360) % 360;
}

int RotaryDial::angleAtTravel(int travel)
{
    // The inverse of travelOf for travel in 0..kTravel. It is normalized so that it compares equal
    // to m_angle.
    return normalizedAngle(kMinimumAngle - travel);
}

bool RotaryDial::isInDeadZone(int angle)
{
    return travelOf(angle) > kTravel;
}

void RotaryDial::setAngle(int angle)
{
    const int a = normalizedAngle(angle);
    // Normalizing first makes 360 and 0 the same angle, so setting either on a knob at 0 emits
    // nothing.
    if (a == m_angle)
        return;
    m_angle = a;
    update();
    // The event is built only when an accessibility client is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_angle);
        QAccessible::updateAccessibility(&event);
    }
    emit angleChanged(m_angle);
}

void RotaryDial::setSingleStep(int degrees)
{
    // Zero or negative steps become 1, and steps above the whole travel become kTravel.
    m_singleStep = std::clamp(degrees, 1, kTravel);
}

void RotaryDial::setPageStep(int degrees)
{
    m_pageStep = std::clamp(degrees, 1, kTravel);
}

void RotaryDial::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    const bool hadCaption = !m_caption.isEmpty();
    m_caption = caption;
    // Only a caption appearing or vanishing changes the height in sizeHint, so only then is the
    // layout told.
    if (hadCaption != !m_caption.isEmpty())
        updateGeometry();
    update();
}

void RotaryDial::setName(const QString &name)
{
    setAccessibleName(name);
}

void RotaryDial::setValueText(const QString &text)
{
    if (text == m_valueText)
        return;
    m_valueText = text;
    // A hidden value is not repainted; paintEvent reads it afresh when it is next shown.
    if (m_showingValue)
        update();
}

QString RotaryDial::displayedValue() const
{
    // Text set by the owner takes precedence; otherwise travel is shown as a percentage, so
    // kTravel/2 shows "50%". In the dead zone, a travel below 315 reads as the full travel and
    // anything above reads as 0.
    if (!m_valueText.isEmpty())
        return m_valueText;
    const int travel
        = isInDeadZone(m_angle) ? (travelOf(m_angle) < 315 ? kTravel : 0) : travelOf(m_angle);
    return QStringLiteral("%1%").arg(qRound(travel * 100.0 / kTravel));
}

// Each setter repaints only on a real change. An invalid colour makes paintEvent fall back to a
// palette role.
#define ROTARY_COLOR_SETTER(Setter, member)                                                        \
    void RotaryDial::Setter(const QColor &color)                                                   \
    {                                                                                              \
        if (member != color) {                                                                     \
            member = color;                                                                        \
            update();                                                                              \
        }                                                                                          \
    }
ROTARY_COLOR_SETTER(setKnobColor, m_knobColor)
ROTARY_COLOR_SETTER(setCapColor, m_capColor)
ROTARY_COLOR_SETTER(setPointerColor, m_pointerColor)
ROTARY_COLOR_SETTER(setArcColor, m_arcColor)
ROTARY_COLOR_SETTER(setTrackColor, m_trackColor)
ROTARY_COLOR_SETTER(setTickColor, m_tickColor)
ROTARY_COLOR_SETTER(setFocusColor, m_focusColor)
ROTARY_COLOR_SETTER(setTextColor, m_textColor)
#undef ROTARY_COLOR_SETTER

QSize RotaryDial::sizeHint() const
{
    // A 60 px knob plus one caption line (font height + 2), widened to the caption plus 4 px when
    // that exceeds 60.
    const int captionHeight = m_caption.isEmpty() ? 0 : fontMetrics().height() + 2;
    return { std::max(60, fontMetrics().horizontalAdvance(m_caption) + 4), 60 + captionHeight };
}

QSize RotaryDial::minimumSizeHint() const
{
    const int captionHeight = m_caption.isEmpty() ? 0 : fontMetrics().height() + 2;
    // 32 px is the smallest knob; captionLines requires the same 32 px before it uses two lines.
    return { 32, 32 + captionHeight };
}

// A caption wider than the dial wraps onto a second line at a space when each line then fits;
// otherwise it stays on one line and is elided.
QStringList RotaryDial::captionLines() const
{
    if (m_caption.isEmpty())
        return {};
    const QFontMetrics fm = fontMetrics();
    // Leaves a pixel of margin on each side.
    const int room = width() - 2;
    if (fm.horizontalAdvance(m_caption) <= room)
        return { m_caption };
    // The break that leaves the wider line narrowest.
    int best = -1;
    int bestWidth = room + 1;
    // Tries each space after the first character and keeps the split whose wider half is
    // narrowest.
    for (int i = m_caption.indexOf(QLatin1Char(' ')); i > 0;
         i = m_caption.indexOf(QLatin1Char(' '), i + 1)) {
        const int w = std::max(fm.horizontalAdvance(m_caption.left(i)),
            fm.horizontalAdvance(m_caption.mid(i + 1)));
        if (w < bestWidth) {
            bestWidth = w;
            best = i;
        }
    }
    // Two lines need a space, both halves within room, and at least 32 px of knob height left once
    // both lines are taken.
    if (best > 0 && bestWidth <= room && height() - 2 * fm.height() - 2 >= 32)
        return { m_caption.left(best), m_caption.mid(best + 1) };
    return { fm.elidedText(m_caption, Qt::ElideRight, room) };
}

QRectF RotaryDial::captionRect() const
{
    const qsizetype lines = captionLines().size();
    if (lines == 0)
        return {};
    // The text lines plus 2 px, as a full-width band at the bottom.
    const int h = int(lines) * fontMetrics().height() + 2;
    return QRectF(0, height() - h, width(), h);
}

QRectF RotaryDial::knobRect() const
{
    // The knob is the largest square above the caption band, centred both ways; max stops a
    // caption taller than the widget from giving a negative side.
    const double available = height() - captionRect().height();
    const double side = std::max(0.0, std::min<double>(width(), available));
    return QRectF((width() - side) / 2.0, (available - side) / 2.0, side, side);
}

double RotaryDial::pointerAngleAt(const QPointF &pos) const
{
    const QPointF d = pos - knobRect().center();
    // atan2 of -y gives degrees in (-180, 180], counter-clockwise from three o'clock, the same
    // sense as m_angle.
    return qRadiansToDegrees(std::atan2(-d.y(), d.x()));
}

QColor RotaryDial::effective(const QColor &chosen, QPalette::ColorRole fallback) const
{
    // A default-constructed QColor is invalid, so an unset colour follows the palette.
    return chosen.isValid() ? chosen : palette().color(fallback);
}

void RotaryDial::turnTo(int angle)
{
    setAngle(angle);
    showValueForAWhile();
}

void RotaryDial::showValueForAWhile()
{
    m_showingValue = true;
    m_valueTimer.start();
    update();
}

int RotaryDial::usableTravelOf(int angle)
{
    // From the dead zone the knob starts at the nearer end of the travel.
    const int travel = travelOf(angle);
    // The dead zone is split at its middle. Just past kTravel the knob starts at kTravel; a little
    // counter-clockwise of kMinimumAngle (travel near 360) it starts at 0.
    if (travel > kTravel)
        return travel < kTravel + (360 - kTravel) / 2 ? kTravel : 0;
    return travel;
}

void RotaryDial::stepBy(int degrees)
{
    // Positive degrees turn clockwise. The clamp makes keys and wheel stop at the ends instead of
    // wrapping through the dead zone.
    const int travel = std::clamp(usableTravelOf(m_angle) + degrees, 0, kTravel);
    turnTo(angleAtTravel(travel));
}

void RotaryDial::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastPointerAngle = pointerAngleAt(event->position());
    // Travel is kept as a double, so pointer moves of less than a degree add up instead of being
    // lost to rounding on each event.
    m_dragTravel = usableTravelOf(m_angle);
    showValueForAWhile();
    event->accept();
}

void RotaryDial::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF d = event->position() - knobRect().center();
    // Near the centre, tiny pointer moves would swing atan2 wildly.
    if (std::hypot(d.x(), d.y()) < kDeadCentreRadius)
        return;
    const double pointer = pointerAngleAt(event->position());
    // Measured from the previous event rather than from the press, so each event adds only its own
    // turn.
    const double delta = normalizedDegrees(pointer - m_lastPointerAngle);
    m_lastPointerAngle = pointer;
    // The owner may have moved the knob meanwhile (snapping it out of the dead zone, say):
    // carry on from where it is now.
    if (angleAtTravel(qRound(m_dragTravel)) != m_angle)
        m_dragTravel = usableTravelOf(m_angle);
    // Like a knob against its stop: the pointer turning on past an end leaves it there, and
    // turning back moves it at once. Travel runs clockwise, against the angle.
    m_dragTravel = std::clamp(m_dragTravel - delta, 0.0, double(kTravel));
    turnTo(angleAtTravel(qRound(m_dragTravel)));
    event->accept();
}

void RotaryDial::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        // The value stays up kValueShownMs after release, then the timeout hides it.
        m_valueTimer.start();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RotaryDial::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels send fractions of a notch; add them up to whole notches.
    m_wheelRemainder += event->angleDelta().y();
    // DefaultDeltasPerStep is 120. Events of 40 leave 40, then 80, then one notch at 120 with 0
    // left. Division truncates toward zero, so -50 gives no notch and stays pending.
    const int notches = m_wheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        stepBy(notches * m_singleStep);
    event->accept();
}

void RotaryDial::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        stepBy(m_singleStep);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        stepBy(-m_singleStep);
        break;
    case Qt::Key_PageUp:
        stepBy(m_pageStep);
        break;
    case Qt::Key_PageDown:
        stepBy(-m_pageStep);
        break;
    case Qt::Key_Home:
        // Home and End jump straight to the ends of the travel, ignoring the step sizes.
        turnTo(kMinimumAngle);
        break;
    case Qt::Key_End:
        turnTo(kMaximumAngle);
        break;
    default:
        // Other keys are left unaccepted for QWidget, so they can reach the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RotaryDial::changeEvent(QEvent *event)
{
    // A dial disabled mid-drag may never see the release, so the drag and the shown value end
    // here.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_dragging = false;
        m_showingValue = false;
    }
    QWidget::changeEvent(event);
}

RotaryDial::Geometry RotaryDial::geometry() const
{
    Geometry g;
    g.area = knobRect();
    g.c = g.area.center();
    g.side = g.area.width();
    // With a 1 px margin and side 60: outer 29, arcWidth 3.9, arcRadius 27.05, knobRadius 20.0.
    // That leaves ticks from 21.5 to 24.1.
    const double outer = g.side / 2.0 - 1.0;
    g.arcWidth = std::max(2.0, g.side * 0.065);
    g.arcRadius = outer - g.arcWidth / 2.0;
    g.knobRadius = outer - g.arcWidth - std::max(3.0, g.side * 0.085);
    return g;
}

QRectF RotaryDial::Geometry::arcRect() const
{
    return { c.x() - arcRadius, c.y() - arcRadius, 2 * arcRadius, 2 * arcRadius };
}

// The parts of the knob that do not move: track, scale, shadow, skirt and cap. They are drawn
// once into a pixmap and redrawn only when the size or a colour changes, since their gradients
// are most of the cost of a frame and a turning knob repaints on every degree.
void RotaryDial::paintBody(QPainter &p, const Geometry &g, const BodyColors &colors) const
{
    const QPointF c = g.c;
    const double side = g.side;
    const double knobRadius = g.knobRadius;
    const QColor &knob = colors.knob;
    const QColor &cap = colors.cap;

    // Track: QPainter's arcs take 1/16 degrees counter-clockwise from three o'clock, the same
    // sense as the dial's angles.
    p.setPen(QPen(colors.track, g.arcWidth, Qt::SolidLine, Qt::RoundCap));
    // A negative span draws clockwise from kMinimumAngle, over exactly the travel.
    p.drawArc(g.arcRect(), kMinimumAngle * 16, -kTravel * 16);

    // Scale ticks between the arc and the knob, like a printed panel scale.
    const double tickOuter = g.arcRadius - g.arcWidth / 2.0 - 1.0;
    const double tickInner = knobRadius + 1.5;
    // Ticks are skipped when less than a pixel separates the knob from the arc.
    if (tickOuter - tickInner >= 1.0) {
        QPen tickPen(colors.tick, std::max(1.0, side * 0.02), Qt::SolidLine, Qt::RoundCap);
        p.setPen(tickPen);
        for (int i = 0; i < kTickCount; ++i) {
            const double a = kMinimumAngle - double(kTravel) * i / (kTickCount - 1);
            p.drawLine(pointOnCircle(c, tickInner, a), pointOnCircle(c, tickOuter, a));
        }
    }

    // Drop shadow under the body, as if lit from above.
    p.setPen(Qt::NoPen);
    QRadialGradient shadow(c + QPointF(0, knobRadius * 0.12), knobRadius * 1.12);
    shadow.setColorAt(0.80, QColor(0, 0, 0, 110));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    // Drawn 12% of the radius lower and 12% wider, dark up to 80% of its radius and fading to
    // clear at the edge.
    p.drawEllipse(c + QPointF(0, knobRadius * 0.12), knobRadius * 1.12, knobRadius * 1.12);

    // Skirt: the knurled outer ring, lit from the upper left.
    QLinearGradient skirt(c - QPointF(knobRadius, knobRadius), c + QPointF(knobRadius, knobRadius));
    skirt.setColorAt(0.0, knob.lighter(150));
    skirt.setColorAt(0.5, knob);
    skirt.setColorAt(1.0, knob.darker(190));
    p.setBrush(skirt);
    p.setPen(QPen(knob.darker(260), 1.0));
    p.drawEllipse(c, knobRadius, knobRadius);

    const double capRadius = knobRadius * 0.76;
    // Grip lines appear only on knobs wider than 10 px in radius. The cosmetic pen stays one
    // device pixel wide whatever the transform.
    if (knobRadius > 10) {
        QPen grip(knob.darker(170), 1.0);
        grip.setCosmetic(true);
        p.setPen(grip);
        for (int i = 0; i < kGripCount; ++i) {
            const double a = 360.0 * i / kGripCount;
            p.drawLine(pointOnCircle(c, capRadius + 1.0, a), pointOnCircle(c, knobRadius - 1.0, a));
        }
    }

    // Cap: shaded the other way round, so it reads as a slightly dished top.
    QLinearGradient capShade(c - QPointF(0, capRadius), c + QPointF(0, capRadius));
    capShade.setColorAt(0.0, cap.darker(125));
    capShade.setColorAt(1.0, cap.lighter(125));
    p.setBrush(capShade);
    p.setPen(QPen(cap.darker(200), 1.0));
    p.drawEllipse(c, capRadius, capRadius);
    // A soft highlight offset towards the upper left.
    QRadialGradient sheen(c - QPointF(capRadius * 0.35, capRadius * 0.45), capRadius * 0.9);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 70));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, capRadius, capRadius);
}

void RotaryDial::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled dial is drawn whole at 45% opacity.
    if (!isEnabled())
        p.setOpacity(0.45);

    const Geometry g = geometry();
    // Below 8 px nothing at all is drawn, caption included.
    if (g.side < 8)
        return;
    const QPointF c = g.c;
    const QRectF area = g.area;
    const double side = g.side;
    const double knobRadius = g.knobRadius;

    BodyColors colors;
    colors.knob = effective(m_knobColor, QPalette::Button);
    // An unset cap colour follows the knob colour rather than a palette role.
    colors.cap = m_capColor.isValid() ? m_capColor : colors.knob;
    colors.track = effective(m_trackColor, QPalette::Mid);
    colors.tick = effective(m_tickColor, QPalette::WindowText);
    const QColor &knob = colors.knob;
    const QColor pointer = effective(m_pointerColor, QPalette::ButtonText);
    const QColor arc = effective(m_arcColor, QPalette::Highlight);
    const QColor focus = effective(m_focusColor, QPalette::Highlight);
    const QColor text = effective(m_textColor, QPalette::WindowText);

    const qreal dpr = devicePixelRatioF();
    // The cache is rebuilt on a new size, a moved knob area (a caption band appearing), a new
    // screen scale or changed colours.
    if (m_body.isNull() || m_bodySize != size() || m_bodyArea != g.area || m_body.devicePixelRatio() != dpr
        || !(m_bodyColors == colors)) {
        // The pixmap is sized in device pixels and given the ratio, so drawing it at 0, 0 covers
        // the widget in logical coordinates.
        m_body = QPixmap((QSizeF(size()) * dpr).toSize());
        m_body.setDevicePixelRatio(dpr);
        m_body.fill(Qt::transparent);
        QPainter bodyPainter(&m_body);
        bodyPainter.setRenderHint(QPainter::Antialiasing);
        paintBody(bodyPainter, g, colors);
        m_bodySize = size();
        m_bodyArea = g.area;
        m_bodyColors = colors;
    }
    p.drawPixmap(0, 0, m_body);

    // The value arc over the track.
    const int travel = travelOf(m_angle);
    // Maps the dead zone the same way as displayedValue, so the arc and the text agree.
    const int shown = travel > kTravel ? (travel < 315 ? kTravel : 0) : travel;
    if (shown > 0) {
        p.setPen(QPen(arc, g.arcWidth, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(g.arcRect(), kMinimumAngle * 16, -shown * 16);
    }

    // Pointer line from near the centre across the cap and the skirt.
    const double pointerWidth = std::max(2.0, side * 0.055);
    // The shadow is drawn first, 1.5 px wider and 0.8 px lower, so the pointer reads as raised.
    p.setPen(QPen(QColor(0, 0, 0, 90), pointerWidth + 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pointOnCircle(c, knobRadius * 0.30, m_angle) + QPointF(0, 0.8),
        pointOnCircle(c, knobRadius * 0.92, m_angle) + QPointF(0, 0.8));
    p.setPen(QPen(pointer, pointerWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(
        pointOnCircle(c, knobRadius * 0.30, m_angle), pointOnCircle(c, knobRadius * 0.92, m_angle));

    if (hasFocus()) {
        QPen focusPen(focus, std::max(1.5, side * 0.03), Qt::DotLine, Qt::RoundCap);
        p.setPen(focusPen);
        p.setBrush(Qt::NoBrush);
        // A dotted ring just outside the knob's edge.
        p.drawEllipse(c, knobRadius + 2.5, knobRadius + 2.5);
    }

    // While the knob turns, its value replaces the caption, or floats under the knob.
    p.setPen(text);
    // A disabled dial shows its caption even while m_showingValue is still set.
    if (m_showingValue && isEnabled()) {
        const QString value = displayedValue();
        if (!m_caption.isEmpty()) {
            QFont bold = font();
            bold.setBold(true);
            p.setFont(bold);
            p.drawText(captionRect(), Qt::AlignCenter, value);
        } else {
            QFont small = font();
            // pointSizeF is -1 for a font sized in pixels, so such a font gets 6 pt here.
            small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.85));
            p.setFont(small);
            const QFontMetricsF fm(small);
            const double w = fm.horizontalAdvance(value) + 8;
            const double h = fm.height() + 2;
            // A pill centred under the knob at the bottom of its area; the radius of h/2 rounds
            // its ends fully.
            const QRectF bubble(c.x() - w / 2, area.bottom() - h, w, h);
            QColor back = knob.darker(220);
            back.setAlpha(220);
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(bubble, h / 2, h / 2);
            p.setPen(pointer);
            p.drawText(bubble, Qt::AlignCenter, value);
        }
    } else if (!m_caption.isEmpty()) {
        // The one or two caption lines are joined and centred in the caption band.
        p.drawText(captionRect(), Qt::AlignCenter, captionLines().join(QLatin1Char('\n')));
    }
}
