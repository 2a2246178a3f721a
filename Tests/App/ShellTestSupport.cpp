/*
 * Shared steps for the shell tests: preparing an account signed in at an earlier launch, and
 * operating widgets as a user would. The widget helpers report a missing target as false or null,
 * so callers assert on the result, while storeEarlierSignIn() asserts by itself.
 */
#include "ShellTestSupport.h"

#include "Home/HomeView.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Support/FakeCratewiseService.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QNetworkCookie>

void SharedAccountTest::storeEarlierSignIn(FakeCratewiseService &service, const QString &name)
{
    const AccountSession account = sampleAccount(service.baseUrl());
    service.addAccount(account.accountKey, name);
    // The cookie carries the value signIn() issued and belongs to the same base URL as the
    // account, so the service recognises requests made for that account.
    NetworkSession::cookieStore()->setCookiesFromUrl(
        {QNetworkCookie(FakeCratewiseService::kSessionCookieName, service.signIn(account.accountKey))},
        service.baseUrl());
    ASSERT_TRUE(await(AccountStore::shared().save(account)).ok());
}

bool clickButton(QWidget *root, const char *name)
{
    auto *button = root ? root->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

bool openSampleEvent(QWidget *screen)
{
    auto *home = qobject_cast<HomeView *>(screen);
    if (!home)
        return false;
    SessionSummary event;
    event.id = QStringLiteral("sample");
    event.eventName = QStringLiteral("Sample event");
    event.code = QStringLiteral("CW-1");
    event.consoleToken = QStringLiteral("sample-token");
    event.createdAt = QStringLiteral("2026-01-01T20:00:00Z");
    // An expiry this far ahead keeps the event from having ended on the day the tests run.
    event.expiresAt = QStringLiteral("2999-01-01T08:00:00Z");
    home->openConsole(event);
    return true;
}

QDialog *openAboutSheet(QWidget *window)
{
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->menuRole() == QAction::AboutRole)
            action->trigger();
    }
    return window->findChild<QDialog *>(QStringLiteral("aboutBox"));
}

QDialog *openProfileSheet(QWidget *home)
{
    if (auto *orb = home->findChild<QAbstractButton *>(QStringLiteral("profileOrb")))
        orb->click();
    // Looked up directly after the click, so the sheet must exist by the time click() returns.
    return home->findChild<QDialog *>();
}
