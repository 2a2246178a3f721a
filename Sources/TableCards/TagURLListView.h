#pragma once

#include <QList>
#include <QWidget>

#include "TableCards/GuestLink.h"

class QVBoxLayout;

// The guest links of a sheet as a list for writing NFC tags: per row the label,
// the link exactly as the card's QR code holds it, and "Copy"; "Copy all" on
// top copies every link, one per line. Copying puts plain text on the
// clipboard; there is no confirmation.
class TagURLListView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagURLListView)

public:
    explicit TagURLListView(QWidget *parent = nullptr);

    // Rows are added and removed at the end; the rows that stay are kept.
    void setLinks(const QList<GuestLink> &links);
    const QList<GuestLink> &links() const { return m_links; }

    // The text "Copy all" puts on the clipboard: the links joined by "\n".
    static QString joinedText(const QList<GuestLink> &links);

    void copyAll() const;
    void copyRow(int index) const;

private:
    QWidget *makeRow(int index);

    QList<GuestLink> m_links;
    QVBoxLayout *m_rows;
};
