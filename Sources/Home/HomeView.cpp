#include "Home/HomeView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HomeView::HomeView(AccountSession account, std::function<void(const PairedSession &)> onOpenConsole,
                   std::function<void(const AccountSession &)> onAccountUpdated, std::function<void()> onLogout,
                   QWidget *parent)
    : QWidget(parent)
    , m_account(std::move(account))
    , m_onOpenConsole(std::move(onOpenConsole))
    , m_onAccountUpdated(std::move(onAccountUpdated))
    , m_onLogout(std::move(onLogout))
    , m_title(new QLabel(this))
{
    m_title->setObjectName(QStringLiteral("displayName"));
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setPixelSize(28);
    font.setBold(true);
    m_title->setFont(font);

    auto *sample = new QPushButton(tr("Open sample event"), this);
    sample->setObjectName(QStringLiteral("openSampleEvent"));
    connect(sample, &QPushButton::clicked, this, [this] {
        if (m_onOpenConsole)
            m_onOpenConsole(PairedSession{m_account.baseURL, QStringLiteral("sample-event"),
                                          tr("Sample event"), QStringLiteral("SAMPLE"), QrMode::perTable});
    });
    auto *logout = new QPushButton(tr("Log out"), this);
    logout->setObjectName(QStringLiteral("logOut"));
    connect(logout, &QPushButton::clicked, this, [this] {
        if (m_onLogout)
            m_onLogout();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(logout, 0, Qt::AlignRight);
    layout->addStretch();
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(sample, 0, Qt::AlignHCenter);
    layout->addStretch();
    refresh();
}

void HomeView::setAccount(const AccountSession &account)
{
    m_account = account;
    refresh();
}

void HomeView::refresh() { m_title->setText(m_account.displayName); }
