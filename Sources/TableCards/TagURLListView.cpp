#include "TableCards/TagURLListView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWLabel.h"

namespace {

using CWColor::Name;

} // namespace

TagURLListView::TagURLListView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *copyAllButton = new CWButton(ButtonStyle::secondary, tr("Copy all"), this);
    copyAllButton->setObjectName(QStringLiteral("copyAll"));
    connect(copyAllButton, &QAbstractButton::clicked, this, &TagURLListView::copyAll);
    layout->addWidget(copyAllButton, 0, Qt::AlignLeft);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("tagScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    m_rows->addStretch();
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
}

void TagURLListView::setLinks(const QList<GuestLink> &links)
{
    // Keep the leading rows that still show the same link.
    qsizetype kept = 0;
    while (kept < m_links.size() && kept < links.size() && m_links[kept] == links[kept])
        ++kept;
    while (m_links.size() > kept) {
        m_links.removeLast();
        QLayoutItem *item = m_rows->takeAt(int(m_links.size()));
        delete item->widget();
        delete item;
    }
    for (qsizetype index = kept; index < links.size(); ++index) {
        m_links.append(links[index]);
        m_rows->insertWidget(int(index), makeRow(int(index)));
    }
}

QWidget *TagURLListView::makeRow(int index)
{
    const GuestLink &link = m_links[index];
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("tagRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *label = new CWLabel(link.label, 13, QFont::DemiBold, Name::ink, row);
    label->setObjectName(QStringLiteral("tagLabel"));
    QLabel *url = new CWLabel(link.text(), 11, QFont::Normal, Name::faint, row);
    url->setObjectName(QStringLiteral("tagURL"));
    texts->addWidget(label);
    texts->addWidget(url);
    layout->addLayout(texts);
    layout->addStretch();
    auto *copy = new CWButton(ButtonStyle::secondary, tr("Copy"), row);
    copy->setObjectName(QStringLiteral("copy"));
    connect(copy, &QAbstractButton::clicked, this, [this, index] { copyRow(index); });
    layout->addWidget(copy);
    return row;
}

QString TagURLListView::joinedText(const QList<GuestLink> &links)
{
    QStringList lines;
    lines.reserve(links.size());
    for (const GuestLink &link : links)
        lines.append(link.text());
    return lines.join(QLatin1Char('\n'));
}

void TagURLListView::copyAll() const
{
    // An empty list leaves whatever the user had copied.
    if (m_links.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(joinedText(m_links));
}

void TagURLListView::copyRow(int index) const
{
    if (index < 0 || index >= m_links.size())
        return;
    QGuiApplication::clipboard()->setText(m_links[index].text());
}
