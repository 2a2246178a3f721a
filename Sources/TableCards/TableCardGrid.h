#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

class TableCardView;

// The sheet's cards in as many 220-wide columns as fit, centred, 18 between
// rows. Cards are only ever added or removed at the end, so the cards that
// stay keep their widgets (and their share buttons' state).
class TableCardGrid final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableCardGrid)

public:
    static constexpr int kColumnSpacing = 8;
    static constexpr int kRowSpacing = 18;

    explicit TableCardGrid(QWidget *parent = nullptr);

    // Takes the card and shows it after the others.
    void append(TableCardView *card);
    // Deletes the cards after the first `count`.
    void truncate(int count);

    int count() const { return int(m_cards.size()); }
    const QList<TableCardView *> &cards() const { return m_cards; }

    static int columnCount(int width);
    // Where card `index` of `count` sits in a grid `width` wide.
    static QRect cellRect(int index, int count, int width);
    static int contentHeight(int count, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return contentHeight(count(), width); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int from);

    QList<TableCardView *> m_cards;
};
