#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>

class FakeCratewiseService;
class QDialog;

#include "App/CratewiseApp.h"
#include "Desktop/DesktopIntegration.h"
#include "Models/AccountSession.h"
#include "Auth/AccountStore.h"
#include "Support/Await.h"
#include "Support/SharedAccountLock.h"

// Tests that use the application's one account item: they hold the shared lock and
// start and end without a stored account.
class SharedAccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lock.isLocked());
        await(AccountStore::shared().clear(QUrl()));
    }
    void TearDown() override { await(AccountStore::shared().clear(QUrl())); }

    static AccountSession sampleAccount(const QUrl &baseURL = QUrl(QStringLiteral("https://api.cratewise.app")))
    {
        return AccountSession::make(baseURL, QStringLiteral("DJ Nova"), QStringLiteral("nova@example.com"),
                                    QStringLiteral("nova@example.com|character|4|edition|dj"));
    }

    // The sample account signed in with `service` at an earlier launch, under
    // `name` there: its session cookie and the stored account.
    static void storeEarlierSignIn(FakeCratewiseService &service, const QString &name);

    SharedAccountLock lock;
};

// A test of the whole application, made for each test and not yet started.
class AppTest : public SharedAccountTest {
protected:
    void SetUp() override
    {
        SharedAccountTest::SetUp();
        app = std::make_unique<CratewiseApp>(BundleInfo());
    }
    void TearDown() override
    {
        app.reset();
        SharedAccountTest::TearDown();
    }

    // Starts the application and waits until it has looked for a tray host,
    // which the test session has none of.
    void startWithoutTray()
    {
        ASSERT_EQ(app->start(QString(), QString()), CratewiseApp::StartResult::started);
        QSignalSpy started(app.get(), &CratewiseApp::fullyStarted);
        ASSERT_TRUE(app->isFullyStarted() || started.wait(10000));
        DesktopIntegration *desktop = app->desktop();
        QSignalSpy checked(desktop, &DesktopIntegration::trayHostChecked);
        ASSERT_TRUE(desktop->isTrayHostChecked() || checked.wait(10000));
        ASSERT_FALSE(desktop->hasTray()) << "the test session has no tray";
    }

    std::unique_ptr<CratewiseApp> app;
};

// Runs deferred deletions, so widgets replaced with deleteLater() are gone.
inline void flushDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks the button called `name` inside `root`; false when there is none.
bool clickButton(QWidget *root, const char *name);

// The About sheet of `window`, opened by its About action; null when none came.
QDialog *openAboutSheet(QWidget *window);
// The profile sheet of `home`, opened by its profile button; null when none came.
QDialog *openProfileSheet(QWidget *home);

// Opens the console of a sample event ("Sample event") from the home shown in
// `screen`, as its row would; false when `screen` is not the home.
bool openSampleEvent(QWidget *screen);
