#include <gtest/gtest.h>

#include <QFileInfo>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "Auth/AuthFlowView.h"
#include "Auth/Steps/EnterCodeView.h"
#include "AppBinary.h"
#include "Auth/DeepLinkRouter.h"
#include "Platform/SingleInstance.h"
#include "ShellTestSupport.h"

inline void PrintTo(const DeepLinkCode &code, std::ostream *os)
{
    *os << "{" << code.email.toStdString() << ", " << code.code.toStdString() << "}";
}

// The link the app holds: still parked in the router, or already taken in by
// the sign-in screen of a window, which fills in the address and the code.
std::optional<DeepLinkCode> parkedLink(const CratewiseApp &app)
{
    if (std::optional<DeepLinkCode> pending = app.deepLinkRouter()->pendingCode())
        return pending;
    for (MainWindow *window : app.windows()->mainWindows()) {
        auto *flow = qobject_cast<AuthFlowView *>(window->rootView()->currentScreen());
        if (flow && flow->stage() == AuthFlowView::Stage::enterCode)
            return DeepLinkCode{flow->stageEmail(), flow->enterCodeView()->code()};
    }
    return std::nullopt;
}

TEST(LinkForwarding, ALaterLaunchHandsItsLinkToTheRunningApp)
{
    const SharedAccountLock lock;
    ASSERT_TRUE(QFileInfo(AppBinary::path()).isExecutable());
    CratewiseApp app{BundleInfo()};
    ASSERT_EQ(app.start(QString(), SingleInstance::defaultServerPath()), CratewiseApp::StartResult::started);

    ASSERT_EQ(AppBinary::forward(QStringLiteral("cratewise://verify?email=a%40b.c&code=ABC123")), 0);
    const DeepLinkCode first{QStringLiteral("a@b.c"), QStringLiteral("ABC123")};
    EXPECT_EQ(parkedLink(app), first);

    // Malformed or foreign links are handed over too, and change nothing.
    const QString others[] = {
        QStringLiteral("cratewise://verify?email=a%40b.c"),
        QStringLiteral("cratewise://VERIFY?email=x%40y.z&code=1"),
        QStringLiteral("https://example.com/verify?email=x%40y.z&code=1"),
        QStringLiteral("cratewise://verify?email=%ZZ&code=1"),
    };
    for (const QString &link : others) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(AppBinary::forward(link), 0);
        EXPECT_EQ(parkedLink(app), first);
    }

    ASSERT_EQ(AppBinary::forward(QStringLiteral("cratewise://verify?email=z%40y.x&code=999999")), 0);
    EXPECT_EQ(parkedLink(app), (DeepLinkCode{QStringLiteral("z@y.x"), QStringLiteral("999999")}));
}

TEST(LinkForwarding, AFirstLaunchWithALinkParksIt)
{
    const SharedAccountLock lock;
    CratewiseApp app{BundleInfo()};
    app.start(QStringLiteral("cratewise://verify?email=a%40b.c&code=ABC123"), QString());
    EXPECT_EQ(parkedLink(app), (DeepLinkCode{QStringLiteral("a@b.c"), QStringLiteral("ABC123")}));
}

TEST(LinkForwarding, ASecondAppInTheSameSettingsFolderOpensNothing)
{
    const SharedAccountLock lock;
    CratewiseApp first{BundleInfo()};
    ASSERT_EQ(first.start(QString(), SingleInstance::defaultServerPath()), CratewiseApp::StartResult::started);
    CratewiseApp second{BundleInfo()};
    EXPECT_EQ(second.start(QString(), SingleInstance::defaultServerPath()), CratewiseApp::StartResult::otherInstance);
    EXPECT_TRUE(second.windows()->mainWindows().isEmpty());
}
