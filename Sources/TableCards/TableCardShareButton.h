#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <QCoroTask>

#include "Platform/ShareMenu.h"

class TableCardView;

// The small round share button over a card's bottom-trailing corner: a click
// writes the card's JPEG and opens the share menu under the button. A failed
// export offers nothing.
//
// Owner: its card (a child of it). Thread: the GUI thread. An export still
// running when the button goes leaves its file and opens no menu.
class TableCardShareButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableCardShareButton)

public:
    static constexpr int kSide = 24;
    static constexpr int kInset = 8;

    explicit TableCardShareButton(TableCardView *card);

    bool isHovering() const { return m_hovering; }

    // The circle's colour for a card of either look.
    static QColor glyphFill(bool booth, bool hovering);

    // The menu of the last finished export, while it is open.
    ShareMenu *menu() const { return m_menu; }

    QSize sizeHint() const override { return {kSide, kSide}; }

    // Exports and offers the card; what a click does.
    QCoro::Task<> share();

Q_SIGNALS:
    // The export finished: with the file's path, or an empty one when it failed.
    void exported(const QString &filePath);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    TableCardView *m_card;
    bool m_hovering = false;
    bool m_exporting = false;
    QPointer<ShareMenu> m_menu;
};
