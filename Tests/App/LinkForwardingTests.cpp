/*
 * Drives sign-in links into a running CratewiseApp by two routes: forwarded by a separate launch
 * of the app binary, or passed to start() on a first launch. In both, a LinkRecorder is attached
 * before start(), so a link that arrives early is still seen. The last test starts two apps on one
 * server path and expects the second to open no window.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QFileInfo>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "AppBinary.h"
#include "Auth/DeepLinkRouter.h"
#include "Platform/SingleInstance.h"
#include "ShellTestSupport.h"

// GoogleTest calls this to print a DeepLinkCode in a failure message, so a mismatch shows the
// email and code as text.
inline void PrintTo(const DeepLinkCode &code, std::ostream *os)
{
    *os << "{" << code.email.toStdString() << ", " << code.code.toStdString() << "}";
}

// The last sign-in link the app's router took. A window's sign-in screen may use
// it or, for an address it asked no code for, drop it at once: so it is recorded
// as it arrives.
class LinkRecorder {
public:
    explicit LinkRecorder(const CratewiseApp &app)
        : m_router(app.deepLinkRouter())
    {
        // With m_context as the receiver, the connection ends when the recorder is destroyed, so
        // the lambda never runs on a dead object. The signal also fires without a pending code,
        // and skipping that case keeps the last link after a screen drops it.
        QObject::connect(m_router, &DeepLinkRouter::pendingCodeChanged, &m_context, [this] {
            if (m_router->pendingCode())
                m_last = m_router->pendingCode();
        });
    }
    std::optional<DeepLinkCode> last() const { return m_last; }

private:
    // Not owned: the tests declare the recorder after the app, so it is destroyed first.
    DeepLinkRouter *m_router;
    QObject m_context;
    std::optional<DeepLinkCode> m_last;
};

TEST(LinkForwarding, ALaterLaunchHandsItsLinkToTheRunningApp)
{
    const SharedAccountLock lock;
    ASSERT_TRUE(QFileInfo(AppBinary::path()).isExecutable());
    CratewiseApp app{BundleInfo()};
    const LinkRecorder links(app);
    ASSERT_EQ(app.start(QString(), SingleInstance::defaultServerPath()), CratewiseApp::StartResult::started);

    ASSERT_EQ(AppBinary::forward(QStringLiteral("cratewise://verify?email=a%40b.c&code=ABC123")), 0);
    const DeepLinkCode first{QStringLiteral("a@b.c"), QStringLiteral("ABC123")};
    EXPECT_EQ(links.last(), first);

    // Malformed or foreign links are handed over too, and change nothing.
    const QString others[] = {
        QStringLiteral("cratewise://verify?email=a%40b.c"),
        QStringLiteral("cratewise://VERIFY?email=x%40y.z&code=1"),
        QStringLiteral("https://example.com/verify?email=x%40y.z&code=1"),
        QStringLiteral("cratewise://verify?email=%ZZ&code=1"),
    };
    for (const QString &link : others) {
        SCOPED_TRACE(link.toStdString());
        // Exit code 0 means only that the link was handed over, not that it was accepted.
        EXPECT_EQ(AppBinary::forward(link), 0);
        EXPECT_EQ(links.last(), first);
    }

    ASSERT_EQ(AppBinary::forward(QStringLiteral("cratewise://verify?email=z%40y.x&code=999999")), 0);
    EXPECT_EQ(links.last(), (DeepLinkCode{QStringLiteral("z@y.x"), QStringLiteral("999999")}));
}

TEST(LinkForwarding, AFirstLaunchWithALinkParksIt)
{
    const SharedAccountLock lock;
    CratewiseApp app{BundleInfo()};
    const LinkRecorder links(app);
    QSignalSpy opened(&app, &CratewiseApp::firstWindowOpened);
    app.start(QStringLiteral("cratewise://verify?email=a%40b.c&code=ABC123"), QString());
    // The window may open inside start(), and wait() sees only later signals, so the spy's
    // existing entries are checked first.
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(30000));
    EXPECT_EQ(links.last(), (DeepLinkCode{QStringLiteral("a@b.c"), QStringLiteral("ABC123")}));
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
