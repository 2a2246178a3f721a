/*
 * Drives a shown NewSessionView against a FakeCratewiseService and checks what a user would see
 * and what the service receives. The fixture signs an account in through the shared cookie store,
 * opens the sheet, and collects successful creations through the callback in a list. Tests change
 * the name or placement, then read the preview card, the buttons or the recorded requests.
 * Creation is asynchronous, so a test that starts one must run the event loop until isCreating()
 * drops before it looks at the outcome.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QNetworkCookie>
#include <QTest>

#include "Home/NewSessionView.h"
#include "Networking/CratewiseEndpoints.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "ScreenshotSupport.h"
#include "Support/FakeCratewiseService.h"
#include "TableCards/TableCardView.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

// Members are destroyed in reverse order, so the sheet goes away while the service it talks to
// still exists. Keep service above sheet.
class NewEventSheet : public ::testing::Test {
public:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test touches a null
        // sheet when the service cannot start.
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("Nova"));
        // The cookie is filed under this service's base URL and must be in the store before a
        // sheet sends its first request.
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
        sheet = std::make_unique<NewSessionView>(service.baseUrl(), QStringLiteral("nova"),
                                                 [this](const CreateSessionResult &r) { created.append(r); });
        sheet->show();
        sheet->activateWindow();
        // Qt matches window shortcuts only in the active window, so the wait comes before any test
        // sends Ctrl+Return.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get(), 10000));
    }

    QAbstractButton *createButton() const
    {
        return sheet->findChild<QAbstractButton *>(QStringLiteral("createButton"));
    }

    FakeCratewiseService service;
    std::unique_ptr<NewSessionView> sheet;
    QList<CreateSessionResult> created;
};

TEST_F(NewEventSheet, PreviewFollowsNameAndPlacement)
{
    // The expected links start with the built-in web origin, not with the address of the fake
    // service the sheet was given.
    const QString origin = CratewiseEndpoints::builtInWebOrigin().toString();
    EXPECT_EQ(sheet->size(), QSize(790, 610));
    EXPECT_EQ(sheet->previewName(), QStringLiteral("Your event"));
    EXPECT_EQ(sheet->previewCardLabel(), QStringLiteral("Table 8"));
    // Per-table links end in the table number, here 8; the booth link below stops after the event
    // code.
    EXPECT_EQ(sheet->previewURL().toString(), origin + QStringLiteral("/j/CW-2048/8"));
    EXPECT_FALSE(sheet->previewCard()->isBooth());

    sheet->setEventName(QStringLiteral("  Spring Gala "));
    EXPECT_EQ(sheet->previewCard()->eventName(), QStringLiteral("Spring Gala"));
    EXPECT_TRUE(HomeScreenshots::save(sheet.get(), QStringLiteral("new-event-sheet.png")));

    // Switching the placement swaps label, link and look together but must keep the name typed
    // before, still trimmed.
    sheet->findChild<QAbstractButton *>(QStringLiteral("singleRow"))->click();
    EXPECT_EQ(sheet->qrMode(), QrMode::single);
    EXPECT_EQ(sheet->previewCardLabel(), QStringLiteral("DJ Booth"));
    EXPECT_EQ(sheet->previewURL().toString(), origin + QStringLiteral("/j/CW-2048"));
    EXPECT_TRUE(sheet->previewCard()->isBooth());
    EXPECT_EQ(sheet->previewCard()->eventName(), QStringLiteral("Spring Gala"));
    EXPECT_TRUE(HomeScreenshots::save(sheet.get(), QStringLiteral("new-event-sheet-booth.png")));
}

TEST_F(NewEventSheet, BlankNamesCreateNothing)
{
    struct Case {
        const char *name;
        bool enabled;
    };
    // Line breaks alone enable the button, but trimmed they are blank all the same.
    const Case cases[] = {{"", false}, {"   \t", false}, {"\n\n", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sheet->setEventName(QString::fromUtf8(c.name));
        EXPECT_EQ(createButton()->isEnabled(), c.enabled);
        // Calling create() goes past the button's enabled state, so the blank check has to hold
        // there too, as the "\n\n" case with its enabled button shows. The key press then tries
        // the keyboard route to the same result.
        sheet->create();
        QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(sheet->isCreating());
    }
    // Runs the event loop for a moment, so that a request sent by mistake would have time to
    // arrive before the count below.
    QTest::qWait(100);
    EXPECT_TRUE(service.requestsTo("/api/sessions").isEmpty());
    EXPECT_TRUE(created.isEmpty());

    // Spaces around a name are trimmed off what is sent.
    sheet->setEventName(QStringLiteral(" Gala "));
    // The same keys that did nothing for the blank names now start a creation, which shows that
    // the silence above came from the name.
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(sheet->isCreating());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !sheet->isCreating(); }, 20000));
    // Must be fatal: first() on an empty list is undefined.
    ASSERT_EQ(service.requestsTo("/api/sessions").size(), 1);
    EXPECT_EQ(service.requestsTo("/api/sessions").first().formField(QStringLiteral("eventName")),
              QStringLiteral("Gala"));
    EXPECT_EQ(created.size(), 1);
}

TEST_F(NewEventSheet, ThePlacementChoiceAnimatesUnlessMotionIsReduced)
{
    auto *single = sheet->findChild<QAbstractButton *>(QStringLiteral("singleRow"));
    auto *perTable = sheet->findChild<QAbstractButton *>(QStringLiteral("perTableRow"));
    // The animation only covers the change of looks: previewCard() already returns the booth card
    // while it runs.
    single->click();
    EXPECT_TRUE(sheet->isAnimatingPlacement());
    EXPECT_TRUE(sheet->previewCard()->isBooth()); // the new card is in place at once
    QTest::qWait(200);
    EXPECT_TRUE(HomeScreenshots::save(sheet.get(), QStringLiteral("new-event-sheet-placement-swap.png")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !sheet->isAnimatingPlacement(); }, 10000));
    EXPECT_TRUE(sheet->previewCard()->isVisible());

    // With reduced motion the way back is checked right after the click, with no event loop in
    // between, so the swap must finish inside click() itself.
    sheet->setReducedMotion(true);
    perTable->click();
    EXPECT_FALSE(sheet->isAnimatingPlacement());
    EXPECT_FALSE(sheet->previewCard()->isBooth());
    QApplication::processEvents();
    EXPECT_TRUE(sheet->previewCard()->isVisible());
}

TEST_F(NewEventSheet, FailureShowsTheMessageUntilTheNextAttempt)
{
    // Only one request is made to fail, so the second attempt later in the test gets a normal
    // answer.
    service.failNext("/api/sessions", 500);
    sheet->setEventName(QStringLiteral("Gala"));
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    // No events have run since the key press, so the busy state, the button text and its disabling
    // must all be set before the handler returns.
    ASSERT_TRUE(sheet->isCreating());
    EXPECT_EQ(createButton()->text(), QStringLiteral("Creating"));
    EXPECT_FALSE(createButton()->isEnabled());
    // Polls for at most 200 times 50 ms, about ten seconds, and stops as soon as the attempt ends.
    for (int i = 0; i < 200 && sheet->isCreating(); ++i)
        QTest::qWait(50);
    // Fatal because the next line dereferences the optional message.
    ASSERT_TRUE(sheet->errorMessage());
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("errorMessage"))->text(), *sheet->errorMessage());
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(sheet->isVisible());

    // The retry reuses the name still in the sheet, and the old message must go when the attempt
    // starts, not when its answer comes.
    sheet->create();
    EXPECT_FALSE(sheet->errorMessage());
    for (int i = 0; i < 200 && sheet->isCreating(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().eventName, QStringLiteral("Gala"));
    EXPECT_TRUE(sheet->isVisible()); // the presenter closes it
}

} // namespace
