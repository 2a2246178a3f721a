#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "Auth/Steps/EnterCodeView.h"
#include "Auth/Steps/RequestCodeView.h"
#include "Auth/Steps/SignInAvatarButton.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Auth/Steps/WelcomeNameView.h"
#include "DesignSystem/Components/CWButton.h"
#include "Models/DisplayText.h"
#include "Profile/AvatarPreferenceStore.h"
#include "SignInTestSupport.h"

// Sign-in links as the application receives them (the open-link handler of the
// router), with the DJ at the keyboard.

using namespace SignInTestSupport;

namespace {

const QString kEmail = QStringLiteral("Nova@Example.com");
// Long enough for a verification the flow started by itself to have been posted.
constexpr int kSettleMs = 150;

QString signInLink(const QString &email, const QString &code)
{
    return QStringLiteral("cratewise://verify?email=%1&code=%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(email)), QString::fromLatin1(QUrl::toPercentEncoding(code)));
}

class SignInLinks : public SignInFixture {
protected:
    void openLink(const QString &email, const QString &code)
    {
        ASSERT_TRUE(router.handleLink(signInLink(email, code)));
    }

    qsizetype verifyPosts() const { return service.requestsTo("/api/auth/verify-code").size(); }

    QString notice() const
    {
        return flow->linkNotice()->isVisibleTo(flow.get()) ? flow->linkNotice()->text() : QString();
    }
};

} // namespace

TEST_F(SignInLinks, ALinkForTheRequestedAddressInOtherCaseOrSpacesFillsTheCodeAndTheDJSignsIn)
{
    struct Case {
        const char *name;
        QString typed;
        QString linked;
    };
    const Case cases[] = {
        {"same address", kEmail, kEmail},
        {"lower case", kEmail, QStringLiteral("nova@example.com")},
        {"upper case with spaces", kEmail, QStringLiteral("  NOVA@EXAMPLE.COM ")},
        {"typed with spaces", QStringLiteral(" nova@example.COM  "), QStringLiteral("Nova@Example.com")},
    };
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeFlow();
        loggedIn.reset();
        service.clearRequests();
        requestCode(c.typed);
        const QString code = service.codeFor(kEmail);
        ASSERT_FALSE(code.isEmpty());

        openLink(c.linked, code.toLower());
        EXPECT_EQ(router.pendingCode(), std::nullopt);
        EXPECT_EQ(flow->stage(), AuthFlowView::Stage::enterCode);
        EXPECT_EQ(flow->stageEmail(), c.typed); // the address as the DJ wrote it
        EnterCodeView *enterCode = flow->enterCodeView();
        EXPECT_EQ(enterCode->code(), code.toUpper());
        EXPECT_FALSE(notice().isEmpty()); // says the code is there to confirm
        QTest::qWait(kSettleMs);
        EXPECT_EQ(verifyPosts(), 0);
        EXPECT_FALSE(loggedIn.has_value());

        // Focus is in the field: Enter confirms.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));
        EXPECT_EQ(verifyPosts(), 1);
        EXPECT_EQ(loggedIn->accountKey, QStringLiteral("nova@example.com"));
    }
}

TEST_F(SignInLinks, ALinkForAnAddressNotAskedForHereIsRefusedWithANotice)
{
    requestCode(kEmail);
    for (const QString &other : {QStringLiteral("nova@example.co"), QStringLiteral("nova @example.com"),
                                 QStringLiteral("Nova@Example.com.evil")}) {
        SCOPED_TRACE(other.toStdString());
        openLink(other, QStringLiteral("ABC123"));
        EXPECT_EQ(router.pendingCode(), std::nullopt);
        EXPECT_EQ(flow->stageEmail(), kEmail);
        EXPECT_EQ(flow->enterCodeView()->code(), QString());
        EXPECT_TRUE(notice().contains(other)) << notice().toStdString();
        EXPECT_TRUE(notice().contains(QStringLiteral("no code was requested"))) << notice().toStdString();
    }
    QTest::qWait(kSettleMs);
    EXPECT_EQ(verifyPosts(), 0);
}

TEST_F(SignInLinks, ALinkDuringTheWelcomeStepIsDroppedAndNotUsedByTheNextSignIn)
{
    const QString other = QStringLiteral("new@example.com");
    requestCode(other);
    flow->differentEmailButton()->click();
    requestCode(kEmail);
    typeInto(flow->enterCodeView()->codeField(), service.codeFor(kEmail));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::needsName; }));

    openLink(other, QStringLiteral("q1w2e3"));
    EXPECT_EQ(router.pendingCode(), std::nullopt);
    EXPECT_EQ(flow->stage(), AuthFlowView::Stage::needsName);
    EXPECT_TRUE(notice().contains(other)) << notice().toStdString();

    // The DJ goes back and asks a new code for that address: nothing is filled in
    // or sent for them.
    const qsizetype verifies = verifyPosts();
    flow->differentEmailButton()->click();
    requestCode(other);
    EnterCodeView *enterCode = flow->enterCodeView();
    EXPECT_EQ(enterCode->code(), QString());
    QTest::qWait(kSettleMs);
    EXPECT_EQ(verifyPosts(), verifies);
    EXPECT_FALSE(enterCode->isVerifying());
    EXPECT_EQ(enterCode->errorMessage(), std::nullopt);
}

// Anything that can open the link scheme can send links: they fill the field at
// most once until the DJ acts, and never post a code by themselves.
TEST_F(SignInLinks, ABurstOfLinksPostsNothingAndKeepsTheFirstCodeUntilTheDJActs)
{
    struct Case {
        const char *name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"edits the field", [this] { typeInto(flow->enterCodeView()->codeField(), QStringLiteral("x")); }},
        {"submits",
         [this] {
             EnterCodeView *enterCode = flow->enterCodeView();
             enterCode->verifyButton()->click();
             ASSERT_TRUE(enterCode->isVerifying());
             // Nor while the code is checked.
             openLink(kEmail, QStringLiteral("during"));
             EXPECT_EQ(enterCode->code(), QStringLiteral("FIRST0"));
             ASSERT_TRUE(waitUntil([&] { return !enterCode->isVerifying(); }));
             EXPECT_EQ(service.requestsTo("/api/auth/verify-code").size(), 1);
             EXPECT_EQ(service.requestsTo("/api/auth/verify-code").last().body,
                       QByteArray(R"({"code":"FIRST0","email":"Nova@Example.com"})"));
         }},
        {"goes back",
         [this] {
             flow->differentEmailButton()->click();
             ASSERT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeFlow();
        service.clearRequests();
        requestCode(kEmail);

        openLink(kEmail, QStringLiteral("first0"));
        for (int i = 0; i < 20; ++i) {
            openLink(i % 2 ? kEmail.toUpper() : kEmail, QStringLiteral("burst%1").arg(i));
            QCoreApplication::processEvents();
            EXPECT_EQ(router.pendingCode(), std::nullopt);
        }
        EnterCodeView *enterCode = flow->enterCodeView();
        EXPECT_EQ(enterCode->code(), QStringLiteral("FIRST0"));
        EXPECT_TRUE(notice().contains(kEmail, Qt::CaseInsensitive)) << notice().toStdString();
        QTest::qWait(kSettleMs);
        EXPECT_EQ(verifyPosts(), 0);

        c.act();
        // Once the DJ has acted, the next link is taken in, and again only filled in.
        const qsizetype verifies = verifyPosts();
        openLink(kEmail, QStringLiteral("next00"));
        EXPECT_EQ(flow->stage(), AuthFlowView::Stage::enterCode);
        EXPECT_EQ(flow->enterCodeView()->code(), QStringLiteral("NEXT00"));
        QTest::qWait(kSettleMs);
        EXPECT_EQ(verifyPosts(), verifies);
    }
}

// The notice that a link filled the code in goes with the code, however the DJ
// clears it; a code the DJ only changes keeps it.
TEST_F(SignInLinks, TheFilledInNoticeGoesWhenTheDJClearsTheCode)
{
    struct Case {
        const char *name;
        std::function<void(QLineEdit *)> keys;
        bool noticeStays;
    };
    const Case cases[] = {
        {"backspaces",
         [](QLineEdit *edit) {
             for (int i = 0; i < 6; ++i)
                 QTest::keyClick(edit, Qt::Key_Backspace);
         },
         false},
        {"selects all and deletes",
         [](QLineEdit *edit) {
             QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(edit, Qt::Key_Delete);
         },
         false},
        {"cuts all",
         [](QLineEdit *edit) {
             QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
         },
         false},
        {"takes one character back", [](QLineEdit *edit) { QTest::keyClick(edit, Qt::Key_Backspace); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeFlow();
        requestCode(kEmail);
        openLink(kEmail, QStringLiteral("abc123"));
        ASSERT_EQ(flow->enterCodeView()->code(), QStringLiteral("ABC123"));
        ASSERT_FALSE(notice().isEmpty());

        QLineEdit *edit = flow->enterCodeView()->codeField()->lineEdit();
        ASSERT_TRUE(edit->hasFocus());
        c.keys(edit);
        EXPECT_EQ(flow->enterCodeView()->code().isEmpty(), !c.noticeStays);
        EXPECT_EQ(notice().isEmpty(), !c.noticeStays) << notice().toStdString();
    }
}

// A link's code is filled in only for a code asked for here before the link came
// and not used since: a link from before (opened while the DJ was signed in) or
// of a used code would fail at Verify and use up an attempt. The DJ's own link
// (for the address of the latest request) takes the place of a code another
// address's link filled in; nothing takes the place of theirs.
TEST_F(SignInLinks, OnlyALinkOfTheCurrentRequestFillsTheCode)
{
    const QString other = QStringLiteral("guest@example.com");
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    // Signs in with the typed code; the screen then goes, as the home replaces it.
    QString usedCode;
    const auto signInAndLeave = [&] {
        requestCode(kEmail);
        usedCode = service.codeFor(kEmail);
        typeInto(flow->enterCodeView()->codeField(), usedCode);
        pressReturn(flow->enterCodeView()->codeField());
        ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));
        loggedIn.reset();
        flow.reset();
    };
    struct Case {
        const char *name;
        std::function<void()> steps;
        AuthFlowView::Stage stage;
        QString stageEmail;
        // The code in the field, and whether Return with it signs the DJ in.
        std::function<QString()> code;
        bool signsIn;
        QString notice; // a part of it; empty: none shown
    };
    const Case cases[] = {
        {"opened while signed in, then a new code asked for",
         [&] {
             signInAndLeave();
             openLink(kEmail, usedCode);
             makeFlow(); // signed out
             requestCode(kEmail);
         },
         AuthFlowView::Stage::enterCode, kEmail, [] { return QString(); }, false, QString()},
        {"the link of a used code, opened at the sign-in screen",
         [&] {
             signInAndLeave();
             makeFlow();
             openLink(kEmail, usedCode);
         },
         AuthFlowView::Stage::requestCode,
         QString(),
         {},
         false,
         QStringLiteral("no code was requested")},
        {"another address's link waits, then the DJ's own comes",
         [&] {
             requestCode(other);
             flow->differentEmailButton()->click();
             requestCode(kEmail);
             openLink(other, QStringLiteral("other1"));
             ASSERT_EQ(flow->enterCodeView()->code(), QStringLiteral("OTHER1"));
             openLink(kEmail, service.codeFor(kEmail));
         },
         AuthFlowView::Stage::enterCode, kEmail, [&] { return service.codeFor(kEmail).toUpper(); }, true,
         QStringLiteral("is filled in")},
        {"the DJ's own link waits, then another address's comes",
         [&] {
             requestCode(other);
             flow->differentEmailButton()->click();
             requestCode(kEmail);
             openLink(kEmail, service.codeFor(kEmail));
             openLink(other, QStringLiteral("other1"));
         },
         AuthFlowView::Stage::enterCode, kEmail, [&] { return service.codeFor(kEmail).toUpper(); }, true,
         QStringLiteral("earlier link was waiting")},
        // An address no other case asked for: only this request can be the link's.
        {"comes while its code is being asked for",
         [&] {
             service.delayNext("/api/auth/request-code", 1000);
             typeInto(flow->requestCodeView()->emailField(), QStringLiteral("solo@example.com"));
             pressReturn(flow->requestCodeView()->emailField());
             ASSERT_TRUE(flow->requestCodeView()->isSending());
             openLink(QStringLiteral("Solo@Example.com"), QStringLiteral("abc123"));
             EXPECT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
             ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::enterCode; }));
         },
         AuthFlowView::Stage::enterCode, QStringLiteral("solo@example.com"), [] { return QStringLiteral("ABC123"); },
         false, QStringLiteral("is filled in")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeFlow();
        loggedIn.reset();
        ASSERT_NO_FATAL_FAILURE(c.steps());
        const qsizetype verifies = verifyPosts();

        EXPECT_EQ(router.pendingCode(), std::nullopt);
        EXPECT_EQ(flow->stage(), c.stage);
        EXPECT_EQ(flow->stageEmail(), c.stageEmail);
        if (c.notice.isEmpty()) {
            EXPECT_EQ(notice(), QString());
        } else {
            EXPECT_TRUE(notice().contains(c.notice)) << notice().toStdString();
        }
        if (c.stage != AuthFlowView::Stage::enterCode)
            continue;
        EnterCodeView *enterCode = flow->enterCodeView();
        EXPECT_EQ(enterCode->code(), c.code());
        QTest::qWait(kSettleMs);
        EXPECT_EQ(verifyPosts(), verifies) << "a link posted a code";
        if (c.signsIn) {
            pressReturn(enterCode->codeField());
            ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));
            EXPECT_EQ(loggedIn->accountKey, QStringLiteral("nova@example.com"));
        }
    }
}

TEST_F(SignInLinks, ThePictureChoiceIsStoredWhenTheStepHasGoneBeforeTheNameIsSaved)
{
    requestCode(kEmail);
    typeInto(flow->enterCodeView()->codeField(), service.codeFor(kEmail));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::needsName; }));
    QPointer<WelcomeNameView> welcome = flow->welcomeNameView();
    welcome->portraitButtons().at(2)->click();

    // Longer than the stage change, so the step is gone when the reply comes.
    service.delayNext("/api/welcome", 3000);
    pressReturn(welcome->nameField());
    ASSERT_TRUE(welcome->isSaving());
    // Changed while the post is out: this is the choice.
    welcome->portraitButtons().at(3)->click();
    const QString chosen = welcome->selectedSeed();
    flow->differentEmailButton()->click();
    ASSERT_TRUE(waitUntil([&] { return welcome.isNull(); }));
    ASSERT_EQ(AvatarPreferenceStore::preference(kEmail), std::nullopt);

    ASSERT_TRUE(waitUntil([&] { return AvatarPreferenceStore::preference(kEmail).has_value(); }));
    EXPECT_EQ(AvatarPreferenceStore::preference(kEmail), (AvatarPreference{chosen.toLower(), std::nullopt}));
    EXPECT_EQ(service.requestsTo("/api/welcome").size(), 1);
    EXPECT_FALSE(loggedIn.has_value());
    EXPECT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
}

TEST(SignInDevCode, TheServicesDevCodeIsShownBoundedAndAsWritten)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    struct Case {
        const char *name;
        QString devCode;
        QString shown;
    };
    const Case cases[] = {
        {"long", QString(5000, QLatin1Char('7')),
         QString(DisplayText::kMaxServiceTextLength - 1, QLatin1Char('7')) + QStringLiteral("…")},
        {"reordering marks", QStringLiteral("\u202E321CBA\u2066\n"), QStringLiteral("321CBA")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject reply{
            {QStringLiteral("ok"), true}, {QStringLiteral("sent"), true}, {QStringLiteral("devCode"), c.devCode}};
        service.replyNext("/api/auth/request-code", 200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
        RequestCodeView view(service.baseUrl(), nullptr);
        typeInto(view.emailField(), kEmail);
        pressReturn(view.emailField());
        ASSERT_TRUE(waitUntil([&] { return !view.isSending(); }));
        ASSERT_EQ(view.devCode(), c.devCode);

        auto *label = view.findChild<QLabel *>(QStringLiteral("devCodeLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Dev code: ") + c.shown);
    }
}
