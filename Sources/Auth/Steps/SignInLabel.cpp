#include "Auth/Steps/SignInLabel.h"

#include <QEvent>

#include "DesignSystem/CWFont.h"

SignInLabel::SignInLabel(const QString &text, qreal pixelSize, QFont::Weight weight, CWColor::Name color,
                         QWidget *parent)
    : QLabel(parent)
    , m_color(color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(CWFont::font(pixelSize, weight));
    applyColor();
}

void SignInLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        applyColor();
}

void SignInLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    applyColor();
}

void SignInLabel::applyColor()
{
    QPalette palette = this->palette();
    const QColor color = CWColor::of(m_color, this);
    if (palette.color(QPalette::WindowText) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}
