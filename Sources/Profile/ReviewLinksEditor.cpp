/*
 * Keeps a list of review links and a row of widgets for each, with the list as the truth and the
 * rows following it. Adding, removing and setting links change m_links first and then call
 * rebuildRows, which matches rows to links by id. Typing goes the other way: edit writes the
 * field's text into the matching link without a rebuild. Additions, removals and edits are
 * reported through linksChanged, while setLinks itself emits nothing because its caller already
 * has the list.
 */
#include "Profile/ReviewLinksEditor.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyles.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWLabel.h"

namespace {

using CWColor::Name;

constexpr int kSpacing = 10;
constexpr int kNameWidth = 130;
constexpr qreal kFieldHeight = 34;
constexpr int kRemoveSide = 16;

// The row's remove control: a bare "minus.circle" symbol.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(24, 24);
        // The class has no Q_OBJECT, so the text is looked up under the editor's translation
        // context.
        setAccessibleName(ReviewLinksEditor::tr("Remove"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap symbol = CWIcon::pixmap(QStringLiteral("minus.circle"), kRemoveSide,
                                              CWColor::of(Name::muted, this), devicePixelRatioF());
        // Centres the 16-pixel symbol in the 24-pixel button: (24 - 16) / 2 leaves 4 pixels on
        // each side.
        const QRect target((width() - kRemoveSide) / 2, (height() - kRemoveSide) / 2, kRemoveSide, kRemoveSide);
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        painter.drawPixmap(target, symbol);
    }
};

} // namespace

ReviewLinksEditor::ReviewLinksEditor(QList<ReviewLink> links, bool showsHeading, int maxLinks, QWidget *parent)
    : QWidget(parent)
    , m_links(std::move(links))
    , m_showsHeading(showsHeading)
    , m_maxLinks(maxLinks)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    if (m_showsHeading)
        layout->addWidget(new CWLabel(tr("Review links"), 13, QFont::DemiBold, Name::muted, this));
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(kSpacing);
    layout->addLayout(m_rowsLayout);
    m_addButton = new CWButton(ButtonStyle::secondary, tr("Add review link"), this);
    m_addButton->setObjectName(QStringLiteral("addReviewLink"));
    connect(m_addButton, &QAbstractButton::clicked, this, &ReviewLinksEditor::addLink);
    layout->addWidget(m_addButton, 0, Qt::AlignLeft);
    // Given more room than it needs, the editor keeps its rows together at the top.
    layout->addStretch();

    rebuildRows();
}

void ReviewLinksEditor::setLinks(const QList<ReviewLink> &links)
{
    // A caller that passes back the list it got from linksChanged causes no rebuild.
    if (links == m_links)
        return;
    m_links = links;
    rebuildRows();
}

void ReviewLinksEditor::addLink()
{
    // The limit is not checked here: updateAddButton applies it by hiding the button.
    m_links.append(ReviewLink::create(QString(), QString()));
    rebuildRows();
    Q_EMIT linksChanged(m_links);
}

void ReviewLinksEditor::removeLink(const QUuid &id)
{
    const qsizetype removed = m_links.removeIf([&id](const ReviewLink &link) { return link.id == id; });
    if (removed == 0)
        return;
    rebuildRows();
    Q_EMIT linksChanged(m_links);
}

QList<CWField *> ReviewLinksEditor::nameFields() const
{
    QList<CWField *> fields;
    for (const Row &row : m_rows)
        fields.append(row.name);
    return fields;
}

QList<CWField *> ReviewLinksEditor::addressFields() const
{
    QList<CWField *> fields;
    for (const Row &row : m_rows)
        fields.append(row.address);
    return fields;
}

QList<QAbstractButton *> ReviewLinksEditor::removeButtons() const
{
    QList<QAbstractButton *> buttons;
    for (const Row &row : m_rows)
        buttons.append(row.remove);
    return buttons;
}

void ReviewLinksEditor::edit(const QUuid &id, bool address, const QString &text)
{
    for (ReviewLink &link : m_links) {
        if (link.id != id)
            continue;
        QString &target = address ? link.url : link.label;
        // Same text means no change: a setText in rebuildRows that comes back as textChanged ends
        // here, since m_links already holds that text.
        if (target == text)
            return;
        target = text;
        Q_EMIT linksChanged(m_links);
        // A receiver of the signal may have replaced m_links through setLinks, so the loop must
        // not go on.
        return;
    }
}

void ReviewLinksEditor::rebuildRows()
{
    // Rows still showing a link keep their widgets, so a field being typed in keeps its focus.
    QList<Row> kept;
    for (const Row &row : std::as_const(m_rows)) {
        const bool present =
            std::any_of(m_links.cbegin(), m_links.cend(), [&row](const ReviewLink &link) { return link.id == row.id; });
        if (present) {
            kept.append(row);
        } else {
            row.widget->hide();
            // Deletion waits for the event loop, because the removal may have started in this
            // row's own remove button, whose click is still being handled.
            row.widget->deleteLater();
        }
    }
    m_rows.clear();
    for (const ReviewLink &link : std::as_const(m_links)) {
        auto found = std::find_if(kept.begin(), kept.end(), [&link](const Row &row) { return row.id == link.id; });
        Row row;
        if (found != kept.end()) {
            row = *found;
            // A row taken once is gone from kept, so a second link with the same id gets a row of
            // its own.
            kept.erase(found);
        } else {
            row.id = link.id;
            row.widget = new QWidget(this);
            auto *layout = new QHBoxLayout(row.widget);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(kSpacing);
            row.name = new CWField(tr("Name"), false, kFieldHeight, row.widget);
            row.name->setFixedWidth(kNameWidth);
            row.address = new CWField(tr("https://…"), false, kFieldHeight, row.widget);
            row.remove = new RemoveButton(row.widget);
            row.name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            row.address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            layout->addWidget(row.name, 0, Qt::AlignVCenter);
            layout->addWidget(row.address, 1, Qt::AlignVCenter);
            layout->addWidget(row.remove, 0, Qt::AlignVCenter);
            // The handlers hold a copy of the id, not a position, so they still find their link
            // after others are added or removed.
            const QUuid id = link.id;
            connect(row.name, &CWField::textChanged, this, [this, id](const QString &text) { edit(id, false, text); });
            connect(row.address, &CWField::textChanged, this,
                    [this, id](const QString &text) { edit(id, true, text); });
            connect(row.remove, &QAbstractButton::clicked, this, [this, id] { removeLink(id); });
        }
        if (row.name->text() != link.label)
            row.name->setText(link.label);
        if (row.address->text() != link.url)
            row.address->setText(link.url);
        // Taking the widget out and adding it at the end puts the rows in list order: with rows A,
        // B and links B, A, first B moves to the end, then A, giving B, A.
        m_rowsLayout->removeWidget(row.widget);
        m_rowsLayout->addWidget(row.widget);
        row.widget->show();
        m_rows.append(row);
    }
    // Left over here are spare rows of a repeated id: two rows with one id and a list now holding
    // it once leave one row.
    for (const Row &row : std::as_const(kept)) {
        row.widget->hide();
        row.widget->deleteLater();
    }
    updateAddButton();
}

void ReviewLinksEditor::updateAddButton()
{
    // With a limit of 6 the button shows for 5 links and hides for 6 or more.
    m_addButton->setVisible(m_links.size() < m_maxLinks);
}
