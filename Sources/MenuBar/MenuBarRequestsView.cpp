#include "MenuBar/MenuBarRequestsView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "MenuBar/LiveRequestsHub.h"

MenuBarRequestsView::MenuBarRequestsView(LiveRequestsHub *hub, std::function<void()> openMainWindow,
                                         QWidget *parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_status(new QLabel(this))
{
    setMinimumWidth(320);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Live requests"), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    auto *open = new QPushButton(tr("Open Cratewise"), this);
    open->setObjectName(QStringLiteral("openCratewise"));
    connect(open, &QPushButton::clicked, this, [openMainWindow = std::move(openMainWindow)] {
        if (openMainWindow)
            openMainWindow();
    });
    layout->addWidget(title);
    layout->addWidget(m_status);
    layout->addStretch();
    layout->addWidget(open);

    connect(m_hub, &LiveRequestsHub::accountChanged, this, &MenuBarRequestsView::refresh);
    connect(m_hub, &LiveRequestsHub::feedsChanged, this, &MenuBarRequestsView::refresh);
    refresh();
}

void MenuBarRequestsView::refresh()
{
    if (!m_hub->account())
        m_status->setText(tr("Sign in to follow your live events."));
    else if (m_hub->feeds().isEmpty())
        m_status->setText(tr("No live events right now."));
    else
        m_status->setText(tr("No waiting requests."));
}
