#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

// A small slide switch: checkable, toggled by a click or the space bar, and styled from style
// sheets through its colour properties (qproperty-onColor and so on). text() is drawn beside
// the switch; the optional on and off captions are drawn inside its track.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString onText READ onText WRITE setOnText)
    Q_PROPERTY(QString offText READ offText WRITE setOffText)
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)
    Q_PROPERTY(QColor offColor READ offColor WRITE setOffColor)
    Q_PROPERTY(QColor thumbColor READ thumbColor WRITE setThumbColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QColor onTextColor READ onTextColor WRITE setOnTextColor)

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    explicit ToggleSwitch(const QString &text, QWidget *parent = nullptr);

    QString onText() const { return m_onText; }
    void setOnText(const QString &text);
    QString offText() const { return m_offText; }
    void setOffText(const QString &text);

    QColor onColor() const { return m_onColor; }
    void setOnColor(const QColor &color);
    QColor offColor() const { return m_offColor; }
    void setOffColor(const QColor &color);
    QColor thumbColor() const { return m_thumbColor; }
    void setThumbColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor focusColor() const { return m_focusColor; }
    void setFocusColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor onTextColor() const { return m_onTextColor; }
    void setOnTextColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QSizeF trackSize() const;
    QColor effective(const QColor &chosen, QPalette::ColorRole fallback) const;
    void moveThumb(bool checked);

    QString m_onText;
    QString m_offText;
    QColor m_onColor;
    QColor m_offColor;
    QColor m_thumbColor;
    QColor m_borderColor;
    QColor m_focusColor;
    QColor m_textColor;
    QColor m_onTextColor;
    // Thumb position, 0 off to 1 on; slides on a click, jumps while hidden.
    double m_thumbPosition = 0.0;
    QVariantAnimation m_slide;
};
