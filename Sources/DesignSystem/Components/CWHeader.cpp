/*
 * Lays out a title over a caption in one row, with room for the owner's controls on either side.
 * The constructor that takes text makes a label and passes it to the one that takes a label, which
 * sets height, margins, spacing and stretches by style. Leading and trailing controls may be added
 * in any order relative to each other, since leading ones go in by a running index and trailing
 * ones are appended.
 */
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
    : CWHeader(style, new CWLabel(title, style == Style::bar ? 17 : 22, QFont::DemiBold, Name::ink), caption, parent)
{}

CWHeader::CWHeader(Style style, QLabel *title, const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_title(title)
{
    const bool bar = style == Style::bar;
    const bool centred = style == Style::bar || style == Style::band;
    const bool named = style == Style::named;
    auto *titles = new QVBoxLayout;
    if (centred) {
        setFixedHeight(72);
        m_row->setContentsMargins(32, 0, 32, 0);
        titles->addStretch();
    } else {
        m_row->setContentsMargins(32, 32, 32, named ? 0 : 32);
    }
    if (bar)
        m_row->setSpacing(18);
    titles->setSpacing(bar ? 2 : 3);
    // The caller's label may arrive with another parent or none; from here the header owns it.
    m_title->setParent(this);
    titles->addWidget(m_title);
    if (bar || named)
        m_caption = new CWLabel(caption, 11, QFont::Normal, Name::faint, this);
    else
        m_caption = new CWLabel(caption, 13, QFont::Normal, Name::muted, this);
    m_caption->setVisible(!caption.isEmpty());
    titles->addWidget(m_caption);
    if (centred)
        titles->addStretch();
    // A named title takes the stretch itself and so gets the width the controls leave. In the
    // other styles an empty stretch takes it and pushes trailing controls to the right edge.
    if (named) {
        m_row->addLayout(titles, 1);
    } else {
        m_row->addLayout(titles);
        m_row->addStretch();
    }
}

void CWHeader::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

void CWHeader::addLeading(QWidget *widget)
{
    widget->setParent(this);
    // Leading controls fill indexes 0 to m_leadingCount - 1, so a third one goes in at 2, just
    // before the titles.
    m_row->insertWidget(m_leadingCount++, widget);
}

void CWHeader::addTrailing(QWidget *widget, Qt::Alignment alignment)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, alignment);
}
