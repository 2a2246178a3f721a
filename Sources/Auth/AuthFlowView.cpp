#include "Auth/AuthFlowView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Auth/DeepLinkRouter.h"

AuthFlowView::AuthFlowView(QUrl baseURL, DeepLinkRouter *router,
                           std::function<void(const AccountSession &)> onLoggedIn, QWidget *parent)
    : QWidget(parent)
    , m_baseURL(std::move(baseURL))
    , m_router(router)
    , m_onLoggedIn(std::move(onLoggedIn))
    , m_pending(new QLabel(this))
{
    auto *title = new QLabel(tr("Sign in to Cratewise"), this);
    QFont font = title->font();
    font.setPixelSize(28);
    font.setBold(true);
    title->setFont(font);
    m_pending->setObjectName(QStringLiteral("pendingLink"));
    m_pending->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(m_pending, 0, Qt::AlignHCenter);
    layout->addStretch();

    if (m_router)
        connect(m_router, &DeepLinkRouter::pendingCodeChanged, this, &AuthFlowView::refresh);
    refresh();
}

void AuthFlowView::refresh()
{
    const bool pending = m_router && m_router->pendingCode();
    m_pending->setText(pending ? tr("Sign-in link received for %1").arg(m_router->pendingCode()->email) : QString());
}
