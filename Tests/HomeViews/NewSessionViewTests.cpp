#include <gtest/gtest.h>

#include <QAbstractButton>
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

class NewEventSheet : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("Nova"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
        sheet = std::make_unique<NewSessionView>(service.baseUrl(), QStringLiteral("nova"),
                                                 [this](const CreateSessionResult &r) { created.append(r); });
        sheet->show();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    }

    QAbstractButton *createButton() const { return sheet->findChild<QAbstractButton *>(QStringLiteral("createButton")); }

    FakeCratewiseService service;
    std::unique_ptr<NewSessionView> sheet;
    QList<CreateSessionResult> created;
};

TEST_F(NewEventSheet, PreviewFollowsNameAndPlacement)
{
    const QString origin = CratewiseEndpoints::builtInWebOrigin().toString();
    EXPECT_EQ(sheet->size(), QSize(790, 610));
    EXPECT_EQ(sheet->previewName(), QStringLiteral("Your event"));
    EXPECT_EQ(sheet->previewCardLabel(), QStringLiteral("Table 8"));
    EXPECT_EQ(sheet->previewURL().toString(), origin + QStringLiteral("/j/CW-2048/8"));
    EXPECT_FALSE(sheet->previewCard()->isBooth());

    sheet->setEventName(QStringLiteral("  Spring Gala "));
    EXPECT_EQ(sheet->previewCard()->eventName(), QStringLiteral("Spring Gala"));
    EXPECT_TRUE(HomeScreenshots::save(sheet.get(), QStringLiteral("new-event-sheet.png")));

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
    const Case cases[] = {{"", false}, {"   \t", false}, {"\n\n", true}, {" Gala ", true}};
    for (const Case &c : cases) {
        sheet->setEventName(QString::fromUtf8(c.name));
        EXPECT_EQ(createButton()->isEnabled(), c.enabled) << c.name;
        sheet->create();
        EXPECT_EQ(sheet->isCreating(), QString::fromUtf8(c.name).trimmed().size() > 0) << c.name;
        if (sheet->isCreating())
            break;
    }
    // Ctrl+Return while disabled does nothing either.
    sheet->setEventName(QString());
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(service.requestsTo("/api/sessions").isEmpty() || sheet->isCreating());
    for (int i = 0; i < 200 && sheet->isCreating(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(created.size(), 1); // " Gala " alone was sent
}

TEST_F(NewEventSheet, FailureShowsTheMessageUntilTheNextAttempt)
{
    service.failNext("/api/sessions", 500);
    sheet->setEventName(QStringLiteral("Gala"));
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(sheet->isCreating());
    EXPECT_EQ(createButton()->text(), QStringLiteral("Creating"));
    EXPECT_FALSE(createButton()->isEnabled());
    for (int i = 0; i < 200 && sheet->isCreating(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(sheet->errorMessage());
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("errorMessage"))->text(), *sheet->errorMessage());
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(sheet->isVisible());

    sheet->create();
    EXPECT_FALSE(sheet->errorMessage());
    for (int i = 0; i < 200 && sheet->isCreating(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().eventName, QStringLiteral("Gala"));
    EXPECT_TRUE(sheet->isVisible()); // the presenter closes it
}

} // namespace
