#pragma once

#include <QList>
#include <QWidget>

#include "Models/AccountModels.h"

class CWButton;
class CWField;
class QAbstractButton;
class QVBoxLayout;

// Edits a list of review links that belongs to the caller: one row per link
// (name, address, remove) and an "Add review link" button while the list is
// shorter than `maxLinks`. Every edit is reported at once through
// `linksChanged`, exactly as typed; blank rows stay until removed and a list
// longer than the limit is shown in full.
class ReviewLinksEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewLinksEditor)

public:
    ReviewLinksEditor(QList<ReviewLink> links, bool showsHeading, int maxLinks, QWidget *parent = nullptr);

    const QList<ReviewLink> &links() const { return m_links; }
    // The caller's list changed: rows are rebuilt from it.
    void setLinks(const QList<ReviewLink> &links);

    bool showsHeading() const { return m_showsHeading; }
    int maxLinks() const { return m_maxLinks; }

    // Appends a blank link.
    void addLink();
    // Removes every link with this identity, keeping the others in order.
    void removeLink(const QUuid &id);

    // The widgets of the rows, in list order, and the add button.
    QList<CWField *> nameFields() const;
    QList<CWField *> addressFields() const;
    QList<QAbstractButton *> removeButtons() const;
    CWButton *addButton() const { return m_addButton; }

Q_SIGNALS:
    void linksChanged(const QList<ReviewLink> &links);

private:
    struct Row {
        QUuid id;
        QWidget *widget;
        CWField *name;
        CWField *address;
        QAbstractButton *remove;
    };

    void rebuildRows();
    void updateAddButton();
    void edit(const QUuid &id, bool address, const QString &text);

    QList<ReviewLink> m_links;
    bool m_showsHeading;
    int m_maxLinks;
    QVBoxLayout *m_rowsLayout;
    QList<Row> m_rows;
    CWButton *m_addButton;
};
