/*
 * Draws and animates the slide switch, while QAbstractButton handles the checked state and clicks.
 * Each toggled signal reaches moveThumb, which either animates m_thumbPosition from where it is to
 * 0 or 1 through m_slide, or sets it at once while the widget is hidden. Every animation step
 * stores the new position and repaints. paintEvent sizes the track with trackSize(), then blends
 * the slot colour and places the thumb and the inner caption from that position. Colours left
 * invalid fall back to palette roles through effective().
 */
#include "looks/ToggleSwitch.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSlideMs = 110;
constexpr int kTextGap = 6;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : ToggleSwitch(QString(), parent)
{
}

ToggleSwitch::ToggleSwitch(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide.setDuration(kSlideMs);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    // The animation only reports values; this slot copies each one into m_thumbPosition, where
    // paintEvent reads it, and schedules a repaint.
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_thumbPosition = value.toDouble();
        update();
    });
    // toggled fires on every change of the checked state, including setChecked from code, so
    // changes made by code slide as well.
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::moveThumb);
}

void ToggleSwitch::moveThumb(bool checked)
{
    const double target = checked ? 1.0 : 0.0;
    // Stopping first lets a toggle during a running slide start from wherever the thumb is, so the
    // slide reverses instead of jumping to an end.
    m_slide.stop();
    // A hidden switch has nothing to animate; setting the end position directly means it shows the
    // right side when it appears.
    if (!isVisible()) {
        m_thumbPosition = target;
        update();
        return;
    }
    m_slide.setStartValue(m_thumbPosition);
    m_slide.setEndValue(target);
    m_slide.start();
}

void ToggleSwitch::setOnText(const QString &text)
{
    m_onText = text;
    // The captions widen the track (see trackSize), so the layout must ask for sizeHint again.
    updateGeometry();
    update();
}

void ToggleSwitch::setOffText(const QString &text)
{
    m_offText = text;
    updateGeometry();
    update();
}

// Each setter repaints only when the colour really changes, so setting the same colour again costs
// no repaint.
#define TOGGLE_COLOR_SETTER(Setter, member)                                                        \
    void ToggleSwitch::Setter(const QColor &color)                                                 \
    {                                                                                              \
        if (member != color) {                                                                     \
            member = color;                                                                        \
            update();                                                                              \
        }                                                                                          \
    }
TOGGLE_COLOR_SETTER(setOnColor, m_onColor)
TOGGLE_COLOR_SETTER(setOffColor, m_offColor)
TOGGLE_COLOR_SETTER(setThumbColor, m_thumbColor)
TOGGLE_COLOR_SETTER(setBorderColor, m_borderColor)
TOGGLE_COLOR_SETTER(setFocusColor, m_focusColor)
TOGGLE_COLOR_SETTER(setTextColor, m_textColor)
TOGGLE_COLOR_SETTER(setOnTextColor, m_onTextColor)
#undef TOGGLE_COLOR_SETTER

QColor ToggleSwitch::effective(const QColor &chosen, QPalette::ColorRole fallback) const
{
    // An invalid (default-constructed) colour means none was chosen, so the palette role is used
    // and follows palette changes.
    return chosen.isValid() ? chosen : palette().color(fallback);
}

QSizeF ToggleSwitch::trackSize() const
{
    const QFontMetrics fm = fontMetrics();
    // Track height follows the font with a floor of 18 px: a 13 px font gives 18, a 20 px font
    // gives 24.
    const double height = std::max(18, fm.height() + 4);
    // Room for the wider caption beside a thumb of about a track height.
    QFont small = font();
    small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.75));
    small.setBold(true);
    const QFontMetrics sfm(small);
    const int caption = std::max(sfm.horizontalAdvance(m_onText), sfm.horizontalAdvance(m_offText));
    // At least twice the height; otherwise the thumb (about one height), the wider caption and 10
    // px of padding. Height 18 with a 40 px caption gives max(36, 68) = 68.
    const double width = std::max(height * 2.0, height + caption + 10.0);
    return { width, height };
}

QSize ToggleSwitch::sizeHint() const
{
    const QSizeF track = trackSize();
    // The extra 4 px is the 2 px margin paintEvent leaves on each side of the track, which also
    // holds the focus ring drawn 1.5 px outside it.
    int w = int(std::ceil(track.width())) + 4;
    if (!text().isEmpty())
        w += kTextGap + fontMetrics().horizontalAdvance(text());
    return { w, int(std::ceil(track.height())) + 4 };
}

QSize ToggleSwitch::minimumSizeHint() const
{
    // The minimum equals the preferred size, so layouts never squeeze the switch.
    return sizeHint();
}

bool ToggleSwitch::hitButton(const QPoint &pos) const
{
    // The whole widget, including the text label beside the track, accepts clicks.
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);

    const QColor on = effective(m_onColor, QPalette::Highlight);
    const QColor off = effective(m_offColor, QPalette::Mid);
    const QColor thumb = effective(m_thumbColor, QPalette::Button);
    const QColor border = effective(m_borderColor, QPalette::Dark);
    const QColor focus = effective(m_focusColor, QPalette::Highlight);
    const QColor text = effective(m_textColor, QPalette::WindowText);
    const QColor onText = effective(m_onTextColor, QPalette::HighlightedText);

    const QSizeF size = trackSize();
    const QRectF track(2, (height() - size.height()) / 2.0, size.width(), size.height());
    const double radius = track.height() * 0.28;
    const double t = m_thumbPosition;

    // Recessed slot: the colour blends from off to on as the thumb travels.
    QColor fill;
    // Each channel is interpolated linearly, so t = 0.5 gives the midpoint of the off and on
    // colours; alpha is not blended.
    fill.setRgbF(off.redF() + (on.redF() - off.redF()) * t,
        off.greenF() + (on.greenF() - off.greenF()) * t,
        off.blueF() + (on.blueF() - off.blueF()) * t);
    QLinearGradient slot(track.topLeft(), track.bottomLeft());
    slot.setColorAt(0.0, fill.darker(135));
    slot.setColorAt(0.35, fill);
    slot.setColorAt(1.0, fill.lighter(112));
    p.setPen(QPen(border, 1.0));
    p.setBrush(slot);
    p.drawRoundedRect(track, radius, radius);

    const double inset = 2.0;
    // The thumb is the inner height plus 2 px wide: an 18 px track gives 14 + 2 = 16 px.
    const double thumbWidth = track.height() - 2 * inset + 2.0;
    // How far the thumb's left edge moves from off to on: a 68 px track gives 68 − 4 − 16 = 48, so
    // t = 0.5 puts it 24 px along.
    const double thumbTravel = track.width() - 2 * inset - thumbWidth;
    const QRectF thumbRect(track.left() + inset + thumbTravel * t, track.top() + inset, thumbWidth,
        track.height() - 2 * inset);

    // Caption on the free side of the track.
    QFont small = font();
    small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.75));
    small.setBold(true);
    p.setFont(small);
    // The caption flips halfway through the slide. The on text sits left of the thumb and the off
    // text right of it, always on the uncovered side.
    const bool showOn = t >= 0.5;
    const QString caption = showOn ? m_onText : m_offText;
    if (!caption.isEmpty()) {
        const QRectF free = showOn ? QRectF(track.left() + 2, track.top(),
                                thumbRect.left() - track.left() - 2, track.height())
                                   : QRectF(thumbRect.right(), track.top(),
                                       track.right() - thumbRect.right() - 2, track.height());
        p.setPen(showOn ? onText : text);
        p.drawText(free, Qt::AlignCenter, caption);
    }

    // The thumb: a raised slider with grip ridges.
    p.setPen(Qt::NoPen);
    // A translucent copy shifted 1.2 px down serves as the thumb's drop shadow.
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(thumbRect.translated(0, 1.2), radius * 0.8, radius * 0.8);
    QLinearGradient body(thumbRect.topLeft(), thumbRect.bottomLeft());
    body.setColorAt(0.0, thumb.lighter(130));
    body.setColorAt(1.0, thumb.darker(125));
    p.setBrush(body);
    p.setPen(QPen(border.darker(110), 1.0));
    p.drawRoundedRect(thumbRect, radius * 0.8, radius * 0.8);
    const QColor ridgeDark = thumb.darker(160);
    const QColor ridgeLight = thumb.lighter(140);
    const double ridgeTop = thumbRect.top() + thumbRect.height() * 0.28;
    const double ridgeBottom = thumbRect.bottom() - thumbRect.height() * 0.28;
    for (int i = -1; i <= 1; ++i) {
        const double x = thumbRect.center().x() + i * 3.0;
        p.setPen(QPen(ridgeDark, 1.0));
        p.drawLine(QPointF(x, ridgeTop), QPointF(x, ridgeBottom));
        p.setPen(QPen(ridgeLight, 1.0));
        p.drawLine(QPointF(x + 1.0, ridgeTop), QPointF(x + 1.0, ridgeBottom));
    }

    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(focus, 1.5, Qt::DotLine));
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }

    if (!this->text().isEmpty()) {
        p.setFont(font());
        p.setPen(text);
        // The label takes the rest of the width to the right of the track and is centred
        // vertically.
        const QRectF label(
            track.right() + kTextGap, 0, width() - track.right() - kTextGap, height());
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, this->text());
    }
}
