/*
 * Moves a RootView between sign-in, home and console and checks that the app state, the screen
 * shown and the stored account agree. Tests build the root from an AppState, move it with
 * enterHome(), openConsole(), leaveConsole() or clicks, then compare appState() and
 * currentScreen(). The fixture holds the shared account lock and clears the store around each
 * test, so a saved account does not reach the next one. Replaced screens go through deferred
 * deletion, so flushDeletions() has to run before a test checks what is gone.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "Platform/ReducedMotionMonitor.h"
#include "App/RootView.h"
#include "Auth/AuthFlowView.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Models/DisplayText.h"
#include "Auth/DeepLinkRouter.h"
#include "Console/ConsoleView.h"
#include "DesignSystem/Components/AudioReactiveParticleField.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWField.h"
#include "Home/HomeView.h"
#include "Networking/CratewiseEndpoints.h"
#include "Platform/SecretStore.h"
#include "Platform/ReduceMotionSetting.h"
#include "Profile/ProfileOrbButton.h"
#include "Profile/ProfileView.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"
#include "Support/ReducedMotionDesktop.h"
#include "Support/PrivateBus.h"

namespace {

// Origin, code and QR mode are fixed, so two events differ only by token and name.
PairedSession event(const char *token, const char *name)
{
    return {QUrl("https://api.cratewise.app"), QString::fromUtf8(token), QString::fromUtf8(name),
            QStringLiteral("CODE"), QrMode::perTable};
}

// A null root or a missing label gives an empty string, so a comparison with the expected text
// fails instead of crashing.
QString labelText(QWidget *root, const char *name)
{
    auto *label = root ? root->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
}

class RootViewTest : public SharedAccountTest {
protected:
    // A fixture member, so it outlives the RootViews that the test bodies build with its address.
    DeepLinkRouter router;
};

} // namespace

TEST_F(RootViewTest, ANewWindowStartsSignedOutWithoutAStoredAccount)
{
    // The load is awaited first, because initialState() is expected to return what it found.
    const AppState state = await(RootView::loadInitialState());
    EXPECT_EQ(state, AppState::loggedOut());
    EXPECT_EQ(RootView::initialState(), state);
    RootView root(state, &router, nullptr);
    auto *flow = qobject_cast<AuthFlowView *>(root.currentScreen());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->baseURL(), CratewiseEndpoints::builtInAPIOrigin());
}

TEST_F(RootViewTest, ANewWindowStartsAtHomeWithTheStoredAccount)
{
    const AccountSession account = sampleAccount();
    // The account must be in the store before the load; the same load without one gives loggedOut,
    // as in the test above.
    ASSERT_TRUE(await(AccountStore::shared().save(account)).ok());
    const AppState state = await(RootView::loadInitialState());
    EXPECT_EQ(state, AppState::home(account));
    EXPECT_EQ(RootView::initialState(), state);
    RootView root(state, &router, nullptr);
    ASSERT_NE(qobject_cast<HomeView *>(root.currentScreen()), nullptr);
    EXPECT_EQ(labelText(root.currentScreen(), "displayName"), QStringLiteral("DJ Nova"));
}

TEST_F(RootViewTest, SigningInSavesTheAccountAndShowsHome)
{
    RootView root(AppState::loggedOut(), &router, nullptr);
    const AccountSession account = sampleAccount();
    root.enterHome(account);
    EXPECT_EQ(root.appState(), AppState::home(account));
    EXPECT_NE(qobject_cast<HomeView *>(root.currentScreen()), nullptr);
    // Nothing here waits for the save itself: a load asked for right after enterHome() must
    // already see the account.
    EXPECT_EQ(await(AccountStore::shared().load()), account);
}

TEST_F(RootViewTest, TheHomeOpensAConsoleAndItsEventsButtonComesBack)
{
    const AccountSession account = sampleAccount();
    RootView root(AppState::home(account), &router, nullptr);
    QSignalSpy changes(&root, &RootView::appStateChanged);

    ASSERT_TRUE(openSampleEvent(root.currentScreen()));
    ASSERT_EQ(root.appState().kind(), AppState::Kind::inSession);
    EXPECT_EQ(*root.appState().account(), account);
    auto *console = qobject_cast<ConsoleView *>(root.currentScreen());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->session(), *root.appState().paired());
    EXPECT_EQ(labelText(console, "eventName"), DisplayText::isolated(QStringLiteral("Sample event")));

    ASSERT_TRUE(clickButton(console, "events"));
    flushDeletions();
    EXPECT_EQ(root.appState(), AppState::home(account));
    EXPECT_NE(qobject_cast<HomeView *>(root.currentScreen()), nullptr);
    // Two changes: home to console, then console to home.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(RootViewTest, AnUpdatedAccountKeepsTheHomeScreenAndIsSaved)
{
    RootView root(AppState::home(sampleAccount()), &router, nullptr);
    // The QPointer becomes null if the home is deleted, so the comparison after flushDeletions()
    // fails when the screen was rebuilt instead of updated.
    const QPointer<QWidget> home = root.currentScreen();
    AccountSession renamed = sampleAccount();
    renamed.displayName = QStringLiteral("DJ Nova Live");

    root.enterHome(renamed);
    flushDeletions();
    EXPECT_EQ(root.currentScreen(), home.data());
    EXPECT_EQ(labelText(home, "displayName"), QStringLiteral("DJ Nova Live"));
    EXPECT_EQ(await(AccountStore::shared().load()), renamed);
}

// The DJ renames in Profile & settings: the home's header and profile button
// show the saved name at once, and the next launch reads it from the store.
TEST_F(RootViewTest, ANameSavedInTheProfileIsTheHomesAlsoAfterARelaunch)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    // Two names are in play: the service knows the DJ as "Nova" while the stored account says "DJ
    // Nova", so each check shows which source was read. A failed ASSERT in the helper leaves only
    // the helper; the macro ends this test as well.
    ASSERT_NO_FATAL_FAILURE(storeEarlierSignIn(service, QStringLiteral("Nova")));
    const QString email = sampleAccount().accountKey;

    {
        // This root lives in its own scope, so it is gone before the relaunch below.
        RootView root(await(RootView::loadInitialState()), &router, nullptr);
        root.resize(1000, 700);
        root.show();
        auto *orb = root.findChild<ProfileOrbButton *>(QStringLiteral("profileOrb"));
        ASSERT_NE(orb, nullptr);
        EXPECT_EQ(orb->displayName(), QStringLiteral("DJ Nova"));
        QTest::mouseClick(orb, Qt::LeftButton);
        ProfileView *sheet = nullptr;
        // The sheet loads its profile asynchronously, so each poll looks for it again and asks
        // whether it has loaded.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                sheet = root.findChild<ProfileView *>();
                return sheet && sheet->hasLoaded();
            },
            10000));
        QLineEdit *name = sheet->field(ProfileView::Field::displayName)->lineEdit();
        ASSERT_EQ(name->text(), QStringLiteral("Nova"));
        name->setFocus();
        // Select the old name so that typing replaces it; without this the new text would be
        // inserted into "Nova".
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("Nova Live"));
        // The spy exists before the click, so the signal cannot be missed.
        QSignalSpy saved(sheet, &ProfileView::saveFinished);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(saved.wait(10000));
        ASSERT_EQ(service.displayNameOf(email), QStringLiteral("Nova Live"));

        // The account and the button hold "Nova Live", and only the header puts "DJ" in front. A
        // name that already starts with it, such as "DJ Nova", is shown there unchanged.
        EXPECT_EQ(labelText(root.currentScreen(), "displayName"), QStringLiteral("DJ Nova Live"));
        EXPECT_EQ(orb->displayName(), QStringLiteral("Nova Live"));
        EXPECT_EQ(root.appState().account()->displayName, QStringLiteral("Nova Live"));
        sheet->cancel();
    }
    flushDeletions();

    // A store separate from AccountStore::shared(), so the name has to come from what was saved
    // and not from that object's memory.
    SecretStore secrets;
    AccountStore nextLaunch(secrets);
    const std::optional<AccountSession> stored = await(nextLaunch.load());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->displayName, QStringLiteral("Nova Live"));
    RootView relaunched(AppState::home(*stored), &router, nullptr);
    EXPECT_EQ(labelText(relaunched.currentScreen(), "displayName"), QStringLiteral("DJ Nova Live"));
    auto *orb = relaunched.findChild<ProfileOrbButton *>(QStringLiteral("profileOrb"));
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(orb->displayName(), QStringLiteral("Nova Live"));
}

TEST_F(RootViewTest, EachOpeningOfAConsoleBuildsANewOne)
{
    RootView root(AppState::home(sampleAccount()), &router, nullptr);
    QList<QPointer<QWidget>> consoles;
    // The second "A" matters: a console kept by token would turn up again in the third round.
    for (const char *token : {"A", "B", "A"}) {
        root.openConsole(event(token, token));
        consoles.append(root.currentScreen());
        ASSERT_NE(qobject_cast<ConsoleView *>(consoles.last()), nullptr);
        EXPECT_EQ(root.appState().paired()->token, QString::fromLatin1(token));
        root.leaveConsole();
        flushDeletions();
    }
    // Checked through QPointer because a new console may reuse the address of a deleted one.
    for (const QPointer<QWidget> &console : consoles)
        EXPECT_TRUE(console.isNull()) << "leaving a console ends it";
}

// Sign-in, home and the console each have a ribbon behind them: each follows the
// desktop's reduce-motion setting from the start, and its changes.
TEST_F(RootViewTest, EveryScreensRibbonFollowsReduceMotion)
{
    ReducedMotionDesktop desktop;
    ASSERT_TRUE(desktop.isReady());

    RootView root(AppState::loggedOut(), &router, desktop.monitor());
    struct Step {
        const char *screen;
        std::function<void()> go;
    };
    // The order counts: the console step opens its event from the home that the step before it
    // entered.
    const Step steps[] = {
        {"sign-in", [] {}},
        {"home", [&root] { root.enterHome(sampleAccount()); }},
        {"console", [&root] { ASSERT_TRUE(openSampleEvent(root.currentScreen())); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.screen);
        step.go();
        flushDeletions();
        auto *ribbon = root.currentScreen()->findChild<AudioReactiveParticleField *>();
        ASSERT_NE(ribbon, nullptr);
        // No waiting here: a new screen must take the current setting when it is built, not at the
        // next change.
        EXPECT_TRUE(ribbon->reducedMotion());
        desktop.setAnimations(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ribbon->reducedMotion(); }, 10000)) << "animations back on";
        // Leaves animations off again, the state in which the next step's screen is built and
        // checked.
        desktop.setAnimations(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ribbon->reducedMotion(); }, 10000)) << "animations off again";
    }
}

TEST_F(RootViewTest, NoMovesThatTheStateDoesNotAllow)
{
    RootView root(AppState::loggedOut(), &router, nullptr);
    // Each move lacks its starting point: opening a console needs a home, leaving one needs a
    // console, and signing out needs an account. All three must leave the state as it was.
    root.openConsole(event("A", "A"));
    root.leaveConsole();
    root.signOut();
    EXPECT_EQ(root.appState(), AppState::loggedOut());
}

TEST_F(RootViewTest, TheSignInScreenShowsALinkThatArrives)
{
    RootView root(AppState::loggedOut(), &router, nullptr);
    auto *flow = qobject_cast<AuthFlowView *>(root.currentScreen());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
    // No code was asked for that address here: the screen names it and uses nothing.
    router.handleLink(QStringLiteral("cratewise://verify?email=a%40b.c&code=ABC123"));
    EXPECT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
    EXPECT_TRUE(flow->linkNotice()->text().contains(QStringLiteral("a@b.c")));
}

TEST_F(RootViewTest, ASignInLinkChangesNothingWhileTheHomeIsShown)
{
    const AccountSession account = sampleAccount();
    RootView root(AppState::home(account), &router, nullptr);
    root.resize(1000, 700);
    root.show();
    const QPointer<QWidget> home = root.currentScreen();
    ASSERT_NE(qobject_cast<HomeView *>(home.data()), nullptr);
    // Taken after show(), so the root's own window is already in the list.
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();
    QSignalSpy changes(&root, &RootView::appStateChanged);

    EXPECT_TRUE(router.handleLink(QStringLiteral("cratewise://verify?email=nova%40example.com&code=ABC123")));
    // No change is expected, so there is no signal to wait for; running the event loop briefly
    // lets a delayed reaction show itself.
    QTest::qWait(50);
    flushDeletions();

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(root.appState(), AppState::home(account));
    EXPECT_EQ(root.currentScreen(), home.data());
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(root.findChild<AuthFlowView *>(), nullptr);
    // New top-level widgets are allowed while hidden; only a visible one fails the test.
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_TRUE(windowsBefore.contains(window) || !window->isVisible()) << "a window appeared";
}
