/*
 * Paints a push button by hand and animates its states. Events change the hover, press and focus
 * fields, and animations turn hover and press into progress values between 0 and 1. paintState()
 * bundles these, and buttonLook() turns them and the style into the look that paintEvent() draws.
 * Size hints come from buttonMetrics() and labelSize(), and paintEvent() lays out the same parts
 * with the same gaps. The busy indicator has an animation of its own, made when it is first
 * needed.
 */
#include "DesignSystem/Components/CWButton.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVariantAnimation>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Motion.h"

namespace {

// Between a symbol and the text of the same label.
constexpr int kSymbolSpacing = 5;
// Between the busy indicator and the text.
constexpr int kBusySpacing = 8;
// The indicator's spokes, and one turn of it (the platform's control, not one of
// the application's own animations).
constexpr int kBusySpokes = 8;
constexpr int kBusyTurnMs = 800;

// The animation writes through `target`, so that field has to outlive it. Here the field belongs
// to the button that also owns the animation. Each step stores the value and asks for a repaint.
QVariantAnimation *makeAnimation(QObject *owner, int durationMs, qreal *target, QWidget *widget)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(durationMs);
    animation->setEasingCurve(CWMotion::standardCurve());
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget, [target, widget](const QVariant &value) {
        *target = value.toReal();
        widget->update();
    });
    return animation;
}

// Starts from the value reached so far, not from the far end, so a reversal does not jump: a press
// released at 0.4 runs from 0.4 back to 0.
void animateTo(QVariantAnimation *animation, qreal current, qreal goal)
{
    animation->stop();
    animation->setStartValue(current);
    animation->setEndValue(goal);
    animation->start();
}

} // namespace

CWButton::CWButton(ButtonStyle style, const QString &text, QWidget *parent)
    : CWButton(style, text, QString(), parent)
{}

CWButton::CWButton(ButtonStyle style, const QString &text, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_symbol(symbol)
{
    setText(text);
    // Tab reaches the button, but a click does not take the focus away from, say, a text field.
    setFocusPolicy(Qt::TabFocus);
    // syncPressed() uses this animation without a null check, so a button of any style needs one.
    m_pressAnimation = makeAnimation(this, buttonPressDurationMs(style), &m_pressProgress, this);
    // With no hover duration the pointer stays null, which paintState() and setHovered() read as
    // "switch at once".
    if (buttonHoverDurationMs(style) > 0)
        m_hoverAnimation = makeAnimation(this, buttonHoverDurationMs(style), &m_hoverProgress, this);

    const ButtonMetrics metrics = buttonMetrics(style);
    if (metrics.fixedSide > 0) {
        setFixedSize(metrics.fixedSide, metrics.fixedSide);
    } else {
        setSizePolicy(metrics.fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    if (style == ButtonStyle::authPrimary) {
        // A graphics effect may draw beyond the widget, which the shadow needs.
        m_shadow = new QGraphicsDropShadowEffect(this);
        m_shadow->setXOffset(0);
        // The widget owns the effect from here and deletes it if another is installed; m_shadow is
        // a QPointer and then reads null, which applyShadow() checks.
        setGraphicsEffect(m_shadow);
        // This connection needs the style to have a hover duration above 0. It is made after the
        // one in makeAnimation(), so applyShadow() runs second and sees the new m_hoverProgress.
        connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, &CWButton::applyShadow);
        applyShadow();
    }
}

CWButton::~CWButton() = default;

// The animation is kept for the next busy spell once made. The indicator takes room in the label,
// so the layout is told about the new size as well.
void CWButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        if (!m_busyAnimation) {
            m_busyAnimation = new QVariantAnimation(this);
            m_busyAnimation->setStartValue(0.0);
            m_busyAnimation->setEndValue(1.0);
            m_busyAnimation->setDuration(kBusyTurnMs);
            // -1 repeats the turn until stop() is called.
            m_busyAnimation->setLoopCount(-1);
            connect(m_busyAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                m_busyPhase = value.toReal();
                update();
            });
        }
        m_busyAnimation->start();
    } else if (m_busyAnimation) {
        m_busyAnimation->stop();
    }
    updateGeometry();
    update();
}

void CWButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

// Flags and progress can differ: early in a press m_pressed is already true while m_pressProgress
// is still near 0.
ButtonState CWButton::paintState() const
{
    // Styles without a hover animation change at once.
    const qreal hover = m_hoverAnimation ? m_hoverProgress : (m_hovered ? 1.0 : 0.0);
    return {isEnabled(), m_hovered, m_pressed, m_pressProgress, hover};
}

QFont CWButton::labelFont() const
{
    const ButtonMetrics metrics = buttonMetrics(m_style);
    return CWFont::font(metrics.fontPixelSize, metrics.fontWeight);
}

// The symbol and the busy indicator are squares with the font's pixel size as their side, so they
// grow with the style's text.
int CWButton::symbolSide() const
{
    return buttonMetrics(m_style).fontPixelSize;
}

// Adds up the parts present, with a gap only between two of them. With a 13 pixel font, a text 40
// wide and a symbol need 40 + 13 + 5 = 58; the indicator makes that 58 + 13 + 8 = 79.
QSize CWButton::labelSize() const
{
    const QFontMetricsF metrics(labelFont());
    int width = 0;
    int height = 0;
    if (!text().isEmpty()) {
        // Rounded up, because losing a fraction here could make paintEvent() elide a text that was
        // given its full hint.
        width = int(std::ceil(metrics.horizontalAdvance(text())));
        height = int(std::ceil(metrics.height()));
    }
    if (!m_symbol.isEmpty()) {
        width += symbolSide() + (text().isEmpty() ? 0 : kSymbolSpacing);
        height = std::max(height, symbolSide());
    }
    if (m_busy) {
        width += symbolSide() + (width > 0 ? kBusySpacing : 0);
        height = std::max(height, symbolSide());
    }
    return {width, height};
}

QSize CWButton::sizeHint() const
{
    const ButtonMetrics metrics = buttonMetrics(m_style);
    if (metrics.fixedSide > 0)
        return {metrics.fixedSide, metrics.fixedSide};
    const QSize label = labelSize();
    return {label.width() + 2 * metrics.sidePadding, std::max(metrics.minHeight, label.height())};
}

// Asks for the paddings and one symbol side in width, so a layout may squeeze the button;
// paintEvent() then elides the text.
QSize CWButton::minimumSizeHint() const
{
    const ButtonMetrics metrics = buttonMetrics(m_style);
    if (metrics.fixedSide > 0)
        return sizeHint();
    return {2 * metrics.sidePadding + symbolSide(), sizeHint().height()};
}

bool CWButton::event(QEvent *event)
{
    // The base class goes first, since its handling is what changes isDown(). Reading the result
    // afterwards covers mouse, keyboard and a drag off the button in one place.
    const bool result = QAbstractButton::event(event);
    syncPressed();
    return result;
}

// Compares with the last state seen, so the calls made after every event do not restart a running
// animation.
void CWButton::syncPressed()
{
    const bool pressed = isDown();
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    animateTo(m_pressAnimation, m_pressProgress, pressed ? 1.0 : 0.0);
    update();
}

void CWButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (m_hoverAnimation)
        animateTo(m_hoverAnimation, m_hoverProgress, hovered ? 1.0 : 0.0);
    update();
}

void CWButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void CWButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void CWButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    // Without this, a button hidden under the pointer could come back still looking hovered.
    setHovered(false);
}

void CWButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // The shadow is held by the effect and not drawn in paintEvent(), so a repaint alone would
        // leave it in the old state.
        applyShadow();
        update();
    }
}

void CWButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Other reasons, such as a shortcut or the window becoming active again, clear the flag, so
    // the ring does not return after switching windows and back.
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    update();
}

void CWButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void CWButton::applyShadow()
{
    if (!m_shadow)
        return;
    const ButtonLook look = buttonLook(m_style, paintState());
    if (!look.shadow)
        return;
    m_shadow->setColor(QColor::fromRgbF(0, 0, 0, float(look.shadow->opacity)));
    m_shadow->setBlurRadius(look.shadow->blurRadius);
    m_shadow->setYOffset(look.shadow->offsetY);
}

void CWButton::paintEvent(QPaintEvent *)
{
    // Catches setDown() called from code, which changes the state without an event of its own but
    // does ask for a repaint.
    syncPressed();
    const ButtonLook look = buttonLook(m_style, paintState());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    painter.translate(0, look.offsetY);

    const QRectF bounds = QRectF(rect());
    const QPointF centre = bounds.center();
    auto scaleAboutCentre = [&painter, centre](qreal scale) {
        // Painter transforms reach a point in reverse order: it is moved so that the centre is the
        // origin, scaled, then moved back. The centre therefore stays in place.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    };

    // Keeps the shape's scale from reaching the label. Otherwise a style that scales both by 0.9
    // would draw its label at 0.9 × 0.9 = 0.81.
    painter.save();
    if (look.scaleIncludesShape)
        scaleAboutCentre(look.scale);
    // Strokes are centred on the outline, so the shape is inset by half of one.
    const qreal inset = look.stroke ? look.strokeWidth / 2 : 0;
    const QPainterPath shape = CWShape::continuousRoundedRect(bounds.adjusted(inset, inset, -inset, -inset));
    if (look.fill)
        painter.fillPath(shape, CWColor::withOpacity(CWColor::of(*look.fill, this), look.fillOpacity));
    if (look.stroke) {
        painter.setPen(QPen(CWColor::of(*look.stroke, this), look.strokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    if (m_keyboardFocus && hasFocus()) {
        // Keyboard focus gets a ring; pointer users never see one.
        painter.setPen(QPen(CWColor::withOpacity(CWColor::of(CWColor::Name::marigold, this), 0.8), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1, half the width of the ring's pen, so the stroke stays inside the widget.
        painter.drawPath(CWShape::continuousRoundedRect(bounds.adjusted(1, 1, -1, -1)));
    }
    painter.restore();

    // The label always scales; the shape only did above when the style says so.
    scaleAboutCentre(look.scale);
    // setOpacity() replaces the earlier value instead of multiplying it, so look.opacity has to be
    // included again.
    painter.setOpacity(look.opacity * look.labelOpacity);

    const ButtonMetrics metrics = buttonMetrics(m_style);
    const QColor labelColor = CWColor::of(look.labelColor, this);
    const QFont font = labelFont();
    const QFontMetricsF fontMetrics(font);
    const QRectF content = bounds.adjusted(metrics.sidePadding, 0, -metrics.sidePadding, 0);
    const qreal side = symbolSide();
    const qreal spacing = (m_symbol.isEmpty() || text().isEmpty()) ? 0 : kSymbolSpacing;
    const qreal busyWidth = m_busy ? side + ((m_symbol.isEmpty() && text().isEmpty()) ? 0 : kBusySpacing) : 0;
    // The symbol and the indicator keep their size and the text gives way. With a content width of
    // 100 and a side of 13, a symbol leaves 100 - 18 = 82; the indicator takes 21 more and leaves
    // 61.
    const qreal available = content.width() - (m_symbol.isEmpty() ? 0 : side + spacing) - busyWidth;
    const QString shown =
        text().isEmpty() ? QString() : fontMetrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, available));
    const qreal textWidth = shown.isEmpty() ? 0 : fontMetrics.horizontalAdvance(shown);
    // Measured after eliding, so what is really shown is centred, not the full text.
    const qreal labelWidth = busyWidth + (m_symbol.isEmpty() ? 0 : side + spacing) + textWidth;
    qreal x = centre.x() - labelWidth / 2;
    if (m_busy) {
        paintBusyIndicator(painter, QRectF(x, centre.y() - side / 2, side, side), labelColor);
        x += busyWidth;
    }
    if (!m_symbol.isEmpty()) {
        CWIcon::paint(painter, QRectF(x, centre.y() - side / 2, side, side), m_symbol, labelColor);
        x += side + spacing;
    }
    if (!shown.isEmpty()) {
        painter.setFont(font);
        painter.setPen(labelColor);
        // The extra pixel is slack, so that rounding does not clip the last glyph.
        const QRectF textRect(x, bounds.top(), textWidth + 1, bounds.height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic, shown);
    }
}

void CWButton::paintBusyIndicator(QPainter &painter, const QRectF &area, const QColor &color) const
{
    // Spokes fading behind the leading one, which turns with the phase.
    painter.save();
    painter.translate(area.center());
    const qreal radius = area.width() / 2;
    // At a phase of exactly 1 the product is 8, which the modulo brings back to spoke 0.
    const int lead = int(m_busyPhase * kBusySpokes) % kBusySpokes;
    for (int i = 0; i < kBusySpokes; ++i) {
        // Counts how far a spoke trails the leading one. Adding kBusySpokes avoids a negative
        // remainder: lead 1 and spoke 6 give (1 - 6 + 8) % 8 = 3. Opacity falls from full at age 0
        // to a quarter at age 7.
        const int age = (lead - i + kBusySpokes) % kBusySpokes;
        QColor spoke = color;
        spoke.setAlphaF(float(color.alphaF() * (1.0 - 0.75 * age / (kBusySpokes - 1))));
        painter.setPen(QPen(spoke, std::max<qreal>(1.5, radius / 4), Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points straight up, and as y grows downwards, higher indices follow clockwise.
        const qreal angle = 2 * M_PI * i / kBusySpokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(direction * radius * 0.45, direction * radius * 0.95);
    }
    painter.restore();
}
