#include <cstdlib>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "AppBinary.h"
#include "Auth/AuthFlowView.h"
#include "DesignSystem/Colors.h"
#include "Home/HomeView.h"
#include "ShellTestSupport.h"

namespace {

// Share of pixels darker than a quarter of full brightness.
double darkShare(const QImage &image)
{
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
    }
    return double(dark) / double(qint64(image.width()) * image.height());
}

class FirstWindowTest : public SharedAccountTest
{
};

} // namespace

TEST_F(FirstWindowTest, ShowsSignInOrTheStoredAccountsHomeOnADarkWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    struct Case {
        const char *what;
        bool storedAccount;
        const char *screenshot;
    };
    const Case cases[] = {
        {"no stored account", false, "main-window-signed-out.png"},
        {"an account in the keyring", true, "main-window-home.png"},
    };
    const QDir screenshots(AppBinary::buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(screenshots.mkpath(QStringLiteral(".")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.storedAccount) {
            ASSERT_EQ(AccountStore::shared().save(sampleAccount()), std::nullopt);
        }
        CratewiseApp app{BundleInfo()};
        app.start(QString(), QString());
        MainWindow *window = app.windows()->mainWindows().first();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QWidget *screen = window->rootView()->currentScreen();
        if (c.storedAccount)
            EXPECT_NE(qobject_cast<HomeView *>(screen), nullptr);
        else
            EXPECT_NE(qobject_cast<AuthFlowView *>(screen), nullptr);

        // Paint now and read back what the display shows.
        window->repaint();
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        ASSERT_TRUE(shot.save(screenshots.filePath(QString::fromLatin1(c.screenshot))));
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(1180, 760));
        EXPECT_GT(darkShare(shot), 0.9);
        const QColor base = CWColor::resolve(CWColor::Name::base, Appearance::dark);
        // The backdrops tint the base colour by a few levels at most.
        const QColor corner = shot.pixelColor(shot.width() - 4, shot.height() - 4);
        EXPECT_LE(std::abs(corner.red() - base.red()) + std::abs(corner.green() - base.green())
                      + std::abs(corner.blue() - base.blue()),
                  12)
            << corner.name().toStdString();
    }
}
