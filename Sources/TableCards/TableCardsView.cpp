#include "TableCards/TableCardsView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyles.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/PlainText.h"

TableCardsView::TableCardsView(QUrl baseURL, SessionSummary session, QString avatarSeed, int maxTables,
                               QWidget *parent)
    : QDialog(parent)
    , m_baseURL(std::move(baseURL))
    , m_session(std::move(session))
    , m_avatarSeed(std::move(avatarSeed))
    , m_maxTables(maxTables)
{
    setWindowTitle(tr("Table cards"));
    setMinimumSize(680, 560);
    auto *title = new QLabel(this);
    CWText::setPlainText(title, m_session.eventName);
    auto *note = new QLabel(tr("Printable table cards are coming soon."), this);
    auto *close = new CWButton(ButtonStyle::secondary, tr("Close"), this);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addStretch();
}
