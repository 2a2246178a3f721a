/*
 * Draws an input panel around a frameless QLineEdit, which holds the text and handles typing. The
 * field passes on the editor's signals and hands it the focus. An event filter sees that focus
 * come and go and runs m_focusAnimation, whose progress fades the outline in paintEvent(). Height
 * changes go through applyMetrics(), colours through applyColors().
 */
#include "DesignSystem/Components/CWField.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Motion.h"

namespace {

constexpr qreal kFocusedOutlineOpacity = 0.72;

// Mixes each channel linearly, alpha included: progress 0 gives `from` and 1 gives `to`. Alphas of
// 0.2 and 0.72 meet at 0.46 halfway.
QColor blend(const QColor &from, const QColor &to, qreal progress)
{
    auto mix = [progress](float a, float b) { return a + (b - a) * float(progress); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

} // namespace

CWField::CWField(const QString &placeholder, bool isSecure, qreal minHeight, QWidget *parent)
    : CWThemed(parent)
    , m_edit(new QLineEdit(this))
    , m_secure(isSecure)
    , m_minHeight(minHeight)
{
    m_edit->setFrame(false);
    // The field's outline shows the focus, so the ring that macOS would add is turned off.
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(CWFont::font(13));
    m_edit->setEchoMode(isSecure ? QLineEdit::Password : QLineEdit::Normal);
    // With the editor as focus proxy, focus events go to the editor and not to the field, so the
    // field has to watch for them here.
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_edit);

    m_focusAnimation = new QVariantAnimation(this);
    m_focusAnimation->setDuration(CWMotion::kFocusMs);
    m_focusAnimation->setEasingCurve(CWMotion::standardCurve());
    connect(m_focusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_focusProgress = value.toReal();
        update();
    });

    connect(m_edit, &QLineEdit::textChanged, this, &CWField::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &CWField::returnPressed);
    // Needs the layout made above, since it sets the margins through layout().
    applyMetrics();
    applyColors();
}

void CWField::applyColors()
{
    // The editor draws only text on the field's own panel; its colours follow
    // the appearance of the window the field is in.
    applyEditorColors(m_edit, this);
}

// Changes five roles in the editor's existing palette and leaves the others alone. The transparent
// base lets the panel behind the editor show through. Colours are looked up for `source`, which
// may be another widget than `edit`.
void CWField::applyEditorColors(QLineEdit *edit, const QWidget *source)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, CWColor::of(CWColor::Name::ink, source));
    palette.setColor(QPalette::PlaceholderText, CWColor::of(CWColor::Name::faint, source));
    palette.setColor(QPalette::Highlight, CWColor::of(CWColor::Name::marigold, source));
    palette.setColor(QPalette::HighlightedText, CWColor::of(CWColor::Name::base, source));
    edit->setPalette(palette);
}

QString CWField::text() const
{
    return m_edit->text();
}

void CWField::setText(const QString &text)
{
    // QLineEdit::setText() moves the cursor to the end and clears the undo history, so writing
    // back the same text while the user types must do nothing.
    if (text != m_edit->text())
        m_edit->setText(text);
}

QString CWField::placeholder() const
{
    return m_edit->placeholderText();
}

void CWField::setSecure(bool secure)
{
    if (secure == m_secure)
        return;
    m_secure = secure;
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void CWField::setMinHeight(qreal minHeight)
{
    if (minHeight == m_minHeight)
        return;
    m_minHeight = minHeight;
    applyMetrics();
}

int CWField::horizontalPadding(qreal minHeight)
{
    // A height of exactly 34 still gets the narrow padding of 10.
    return minHeight > 34 ? 13 : 10;
}

void CWField::applyMetrics()
{
    const int padding = horizontalPadding(m_minHeight);
    layout()->setContentsMargins(padding, 0, padding, 0);
    setMinimumHeight(int(std::ceil(m_minHeight)));
    updateGeometry();
    update();
}

QSize CWField::sizeHint() const
{
    const QSize edit = m_edit->sizeHint();
    return {edit.width() + 2 * horizontalPadding(m_minHeight), std::max(int(std::ceil(m_minHeight)), edit.height())};
}

QSize CWField::minimumSizeHint() const
{
    return {2 * horizontalPadding(m_minHeight) + 20, sizeHint().height()};
}

bool CWField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focusAnimation->stop();
        // Starts from the progress reached so far, so focus that leaves again mid-fade turns back
        // without a jump.
        m_focusAnimation->setStartValue(m_focusProgress);
        m_focusAnimation->setEndValue(event->type() == QEvent::FocusIn ? 1.0 : 0.0);
        m_focusAnimation->start();
    }
    // The event is only observed; the editor still has to receive it to show its cursor and accept
    // keys.
    return CWThemed::eventFilter(watched, event);
}

void CWField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel outline is centred on the shape's edge.
    const QPainterPath shape = CWShape::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(shape, CWColor::of(CWColor::Name::sunken, this));
    const QColor focused = CWColor::withOpacity(CWColor::of(CWColor::Name::ink, this), kFocusedOutlineOpacity);
    // Fades from the plain line colour at progress 0 to ink at 0.72 opacity at progress 1.
    painter.setPen(QPen(blend(CWColor::of(CWColor::Name::line, this), focused, m_focusProgress), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
