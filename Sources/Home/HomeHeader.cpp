#include "Home/HomeHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"

namespace {

using CWColor::Name;

QLabel *textLabel(const QString &text, qreal size, QFont::Weight weight, Name color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(CWFont::font(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(CWColor::of(color, parent).name(QColor::HexArgb)));
    return label;
}

} // namespace

HomeHeader::HomeHeader(Style style, const QString &title, const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    const bool bar = style == Style::bar;
    auto *titles = new QVBoxLayout;
    if (bar) {
        setFixedHeight(72);
        m_row->setContentsMargins(32, 0, 32, 0);
        m_row->setSpacing(18);
        titles->setSpacing(2);
        titles->addStretch();
    } else {
        m_row->setContentsMargins(32, 32, 32, 32);
        titles->setSpacing(3);
    }
    m_title = textLabel(title, bar ? 17 : 22, QFont::DemiBold, Name::ink, this);
    titles->addWidget(m_title);
    titles->addWidget(textLabel(caption, bar ? 11 : 13, QFont::Normal, bar ? Name::faint : Name::muted, this));
    if (bar)
        titles->addStretch();
    m_row->addLayout(titles);
    m_row->addStretch();
}

void HomeHeader::addLeading(QWidget *widget)
{
    widget->setParent(this);
    m_row->insertWidget(m_leadingCount++, widget);
}

void HomeHeader::addTrailing(QWidget *widget, Qt::Alignment alignment)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, alignment);
}
