#include "DesignSystem/Components/CWHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWLabel.h"

namespace {

using CWColor::Name;

} // namespace

CWHeader::CWHeader(Style style, const QString &title, const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    const bool bar = style == Style::bar;
    const bool centred = style != Style::sheet;
    auto *titles = new QVBoxLayout;
    if (centred) {
        setFixedHeight(72);
        m_row->setContentsMargins(32, 0, 32, 0);
        titles->addStretch();
    } else {
        m_row->setContentsMargins(32, 32, 32, 32);
    }
    if (bar)
        m_row->setSpacing(18);
    titles->setSpacing(bar ? 2 : 3);
    m_title = new CWLabel(title, bar ? 17 : 22, QFont::DemiBold, Name::ink, this);
    titles->addWidget(m_title);
    titles->addWidget(new CWLabel(caption, bar ? 11 : 13, QFont::Normal, bar ? Name::faint : Name::muted, this));
    if (centred)
        titles->addStretch();
    m_row->addLayout(titles);
    m_row->addStretch();
}

void CWHeader::addLeading(QWidget *widget)
{
    widget->setParent(this);
    m_row->insertWidget(m_leadingCount++, widget);
}

void CWHeader::addTrailing(QWidget *widget, Qt::Alignment alignment)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, alignment);
}
