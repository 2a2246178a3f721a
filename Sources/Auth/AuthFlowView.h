#pragma once

#include <functional>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "Auth/AccountSession.h"

class DeepLinkRouter;
class QLabel;

// The sign-in flow against `baseURL`; ends by handing the signed-in account to
// `onLoggedIn`. For now it shows the sign-in link waiting in the router, if any.
class AuthFlowView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthFlowView)

public:
    AuthFlowView(QUrl baseURL, DeepLinkRouter *router, std::function<void(const AccountSession &)> onLoggedIn,
                 QWidget *parent = nullptr);

    const QUrl &baseURL() const { return m_baseURL; }

private:
    void refresh();

    QUrl m_baseURL;
    QPointer<DeepLinkRouter> m_router;
    std::function<void(const AccountSession &)> m_onLoggedIn;
    QLabel *m_pending;
};
