#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "Auth/Steps/EnterCodeView.h"
#include "Auth/Steps/RequestCodeView.h"
#include "Auth/Steps/SignInAvatarButton.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Auth/Steps/WelcomeNameView.h"
#include "DesignSystem/Components/CWButton.h"
#include "Networking/AccountClient.h"
#include "Profile/AvatarPreferenceStore.h"
#include "Support/Await.h"
#include "SignInTestSupport.h"

using namespace SignInTestSupport;

namespace {

const QString kEmail = QStringLiteral("Nova@Example.com");

class SignInFlow : public SignInFixture {};

QString labelText(QWidget *step, const char *name)
{
    auto *label = step->findChild<QLabel *>(QLatin1String(name));
    return label && label->isVisibleTo(step) ? label->text() : QString();
}

} // namespace

TEST_F(SignInFlow, ReturningAccountGoesHomeWithTypedCode)
{
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    requestCode(kEmail);
    EXPECT_EQ(flow->stageEmail(), kEmail);
    EXPECT_EQ(service.requestsTo("/api/auth/request-code").size(), 1);

    const QString code = service.codeFor(kEmail);
    ASSERT_FALSE(code.isEmpty());
    EnterCodeView *enterCode = flow->enterCodeView();
    EXPECT_EQ(labelText(enterCode, "emailLabel"), kEmail);
    typeInto(enterCode->codeField(), code.toLower());
    enterCode->verifyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));

    EXPECT_EQ(loggedInCount, 1);
    EXPECT_EQ(service.lastRequest().path, QByteArray("/api/auth/verify-code"));
    EXPECT_EQ(loggedIn->baseURL, service.baseUrl());
    EXPECT_EQ(loggedIn->displayName, QString());
    EXPECT_EQ(loggedIn->accountKey, QStringLiteral("nova@example.com"));
    // No stored picture: the account's own key is its seed.
    EXPECT_EQ(loggedIn->avatarSeed, QStringLiteral("nova@example.com"));
    EXPECT_EQ(loggedIn->avatarPhotoFilename, std::nullopt);
}

TEST_F(SignInFlow, ReturningAccountKeepsItsStoredPicture)
{
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    AvatarPreferenceStore::save(AvatarPreference{QStringLiteral("nova@example.com|character|9"), std::nullopt}, kEmail);
    requestCode(kEmail);
    typeInto(flow->enterCodeView()->codeField(), service.codeFor(kEmail));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));
    EXPECT_EQ(loggedIn->avatarSeed, QStringLiteral("nova@example.com|character|9"));
}

TEST_F(SignInFlow, FirstSignInPostsNameAndStoresPicture)
{
    requestCode(kEmail);
    typeInto(flow->enterCodeView()->codeField(), service.codeFor(kEmail));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::needsName; }));
    EXPECT_FALSE(loggedIn.has_value());

    WelcomeNameView *welcome = flow->welcomeNameView();
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->displayName(), QStringLiteral("DJ "));
    welcome->nameField()->setText(QStringLiteral("DJ Nova "));
    welcome->portraitButtons().at(2)->click();
    const QString chosenSeed = welcome->selectedSeed();
    EXPECT_EQ(chosenSeed, QStringLiteral("Nova@Example.com|character|2"));
    pressReturn(welcome->nameField());
    ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));

    const QList<FakeCratewiseService::RecordedRequest> posts = service.requestsTo("/api/welcome");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().formField(QStringLiteral("displayName")), QStringLiteral("DJ Nova "));
    EXPECT_EQ(loggedIn->displayName, QStringLiteral("DJ Nova "));
    EXPECT_EQ(loggedIn->accountKey, QStringLiteral("nova@example.com"));
    EXPECT_EQ(loggedIn->avatarSeed, chosenSeed.toLower());
    const std::optional<AvatarPreference> stored = AvatarPreferenceStore::preference(kEmail);
    ASSERT_TRUE(stored.has_value());
    // As the account keeps it: made from the normalised address.
    EXPECT_EQ(stored->seed, chosenSeed.toLower());
    EXPECT_EQ(stored->photoFilename, std::nullopt);
}

TEST_F(SignInFlow, FailedWelcomeSaveShowsTheTextAndKeepsTheStoredPicture)
{
    const AvatarPreference stored{QStringLiteral("Nova@Example.com|character|7"), std::nullopt};
    AvatarPreferenceStore::save(stored, kEmail);
    const QByteArray failure = R"({"ok":false,"error":"server"})";
    service.replyNext("/api/welcome", 500, failure);
    const QString expected =
        await(AccountClient(service.baseUrl()).saveDisplayName(QStringLiteral("x"))).errorDescription();
    ASSERT_FALSE(expected.isEmpty());

    requestCode(kEmail);
    typeInto(flow->enterCodeView()->codeField(), service.codeFor(kEmail));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::needsName; }));
    WelcomeNameView *welcome = flow->welcomeNameView();
    welcome->nameField()->setText(QStringLiteral("DJ Nova"));
    welcome->portraitButtons().at(2)->click();
    ASSERT_NE(welcome->selectedSeed(), stored.seed);

    service.replyNext("/api/welcome", 500, failure);
    pressReturn(welcome->nameField());
    ASSERT_TRUE(waitUntil([&] { return welcome->errorMessage().has_value(); }));
    EXPECT_EQ(labelText(welcome, "errorLabel"), expected);
    EXPECT_FALSE(welcome->isSaving());
    EXPECT_TRUE(welcome->continueButton()->isEnabled());
    EXPECT_EQ(flow->stage(), AuthFlowView::Stage::needsName);
    EXPECT_FALSE(loggedIn.has_value());
    EXPECT_EQ(AvatarPreferenceStore::preference(kEmail), (AvatarPreference{stored.seed.toLower(), std::nullopt}));
}

TEST_F(SignInFlow, DifferentEmailStartsOverWithAnEmptyField)
{
    requestCode(kEmail);
    ASSERT_TRUE(flow->differentEmailButton()->isVisibleTo(flow.get()));
    flow->differentEmailButton()->click();
    EXPECT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
    ASSERT_NE(flow->requestCodeView(), nullptr);
    EXPECT_EQ(flow->requestCodeView()->email(), QString());
    EXPECT_FALSE(flow->differentEmailButton()->isVisibleTo(flow.get()));
    EXPECT_FALSE(loggedIn.has_value());
}

TEST_F(SignInFlow, FailuresShowTheServiceTexts)
{
    struct Case {
        const char *name;
        QByteArray path;
        int status;
        QByteArray body;
        QString expected;
    };
    const Case cases[] = {
        {"rate limit", "/api/auth/request-code", 429, R"({"ok":false,"error":"rate"})",
         QStringLiteral("Too many attempts. Wait a bit and try again.")},
        {"mail failure", "/api/auth/request-code", 502, R"({"ok":false,"error":"mail_failed"})",
         QStringLiteral("We couldn't send the email. Try again in a moment.")},
        {"wrong code", "/api/auth/verify-code", 400, R"({"ok":false,"error":"invalid"})",
         QStringLiteral("That code is wrong or has expired.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeFlow();
        service.replyNext(c.path, c.status, c.body);
        if (c.path == "/api/auth/verify-code") {
            requestCode(kEmail);
            EnterCodeView *enterCode = flow->enterCodeView();
            typeInto(enterCode->codeField(), QStringLiteral("abc123"));
            pressReturn(enterCode->codeField());
            ASSERT_TRUE(waitUntil([&] { return enterCode->errorMessage().has_value(); }));
            EXPECT_EQ(labelText(enterCode, "errorLabel"), c.expected);
            EXPECT_EQ(enterCode->code(), QStringLiteral("ABC123")); // left for correction
            EXPECT_TRUE(enterCode->verifyButton()->isEnabled());
        } else {
            RequestCodeView *request = flow->requestCodeView();
            typeInto(request->emailField(), kEmail);
            pressReturn(request->emailField());
            ASSERT_TRUE(waitUntil([&] { return request->errorMessage().has_value(); }));
            EXPECT_EQ(labelText(request, "errorLabel"), c.expected);
            EXPECT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
            EXPECT_TRUE(request->sendButton()->isEnabled());
        }
        EXPECT_FALSE(loggedIn.has_value());
    }
}

TEST_F(SignInFlow, NetworkFailureShowsTheTransportText)
{
    service.dropNext("/api/auth/request-code");
    const QString expected = await(AccountClient(service.baseUrl()).requestCode(kEmail)).errorDescription();
    ASSERT_FALSE(expected.isEmpty());

    service.dropNext("/api/auth/request-code");
    RequestCodeView *request = flow->requestCodeView();
    typeInto(request->emailField(), kEmail);
    request->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return request->errorMessage().has_value(); }));
    EXPECT_EQ(labelText(request, "errorLabel"), expected);

    // The next send clears the message first and goes through.
    pressReturn(request->emailField());
    EXPECT_EQ(request->errorMessage(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::enterCode; }));
}

TEST_F(SignInFlow, ReturnDuringASendSendsNothingMore)
{
    service.delayNext("/api/auth/request-code", 300);
    RequestCodeView *request = flow->requestCodeView();
    typeInto(request->emailField(), kEmail);
    pressReturn(request->emailField());
    pressReturn(request->emailField());
    request->sendButton()->click();
    EXPECT_TRUE(request->isSending());
    EXPECT_FALSE(request->sendButton()->isEnabled());
    EXPECT_TRUE(request->emailField()->isEnabled());
    // The posted address goes on, whatever the field says meanwhile.
    typeInto(request->emailField(), QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::enterCode; }));
    EXPECT_EQ(service.requestsTo("/api/auth/request-code").size(), 1);
    EXPECT_EQ(flow->stageEmail(), kEmail);
}

TEST_F(SignInFlow, LinkForTheRequestedAddressFillsTheCodeAndOnePressSignsIn)
{
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    requestCode(kEmail);
    router.setPendingCode(DeepLinkCode{kEmail, service.codeFor(kEmail).toLower()});
    EXPECT_EQ(router.pendingCode(), std::nullopt);
    EXPECT_EQ(flow->enterCodeView()->code(), service.codeFor(kEmail).toUpper());
    QTest::qWait(100);
    EXPECT_TRUE(service.requestsTo("/api/auth/verify-code").isEmpty());
    flow->enterCodeView()->verifyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));
    EXPECT_EQ(loggedIn->accountKey, QStringLiteral("nova@example.com"));
}

TEST_F(SignInFlow, LinkForAnAddressNotRequestedHereIsOnlyNamed)
{
    struct Case {
        const char *name;
        QString linkEmail;
        QString shown; // as the notice writes it
    };
    const Case cases[] = {
        {"another address", QStringLiteral("other@example.com"), QStringLiteral("other@example.com")},
        // Reversed on screen it would read as "dj@example.com".
        {"right-to-left override", QStringLiteral("\u202Emoc.elpmaxe@jd"), QStringLiteral("moc.elpmaxe@jd")},
        {"control characters", QStringLiteral("evil@\nexample.com\t"), QStringLiteral("evil@example.com")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        router.setPendingCode(DeepLinkCode{c.linkEmail, QStringLiteral("ABC123")});

        EXPECT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
        EXPECT_EQ(router.pendingCode(), std::nullopt);
        ASSERT_TRUE(flow->linkNotice()->isVisibleTo(flow.get()));
        EXPECT_TRUE(flow->linkNotice()->text().contains(c.shown)) << flow->linkNotice()->text().toStdString();
        EXPECT_FALSE(flow->linkNotice()->text().contains(QChar(0x202E)));
        QTest::qWait(100);
        EXPECT_TRUE(service.requests().isEmpty());
    }

    // At the enter-code step the link changes nothing either.
    requestCode(kEmail);
    EXPECT_FALSE(flow->linkNotice()->isVisibleTo(flow.get()));
    router.setPendingCode(DeepLinkCode{QStringLiteral("other@example.com"), QStringLiteral("ABC123")});
    EXPECT_EQ(flow->stageEmail(), kEmail);
    EXPECT_EQ(flow->enterCodeView()->code(), QString());
    EXPECT_TRUE(flow->linkNotice()->isVisibleTo(flow.get()));
    EXPECT_TRUE(service.requestsTo("/api/auth/verify-code").isEmpty());
}

TEST_F(SignInFlow, TheAddressOnTheEnterCodeStepReadsAsWritten)
{
    // With the override in force the address would read backwards.
    const QString overridden = QStringLiteral("\u202Eevil@example.com");
    flow->requestCodeView()->emailField()->setText(overridden);
    pressReturn(flow->requestCodeView()->emailField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::enterCode; }));
    ASSERT_EQ(flow->stageEmail(), overridden);
    EXPECT_EQ(labelText(flow->enterCodeView(), "emailLabel"), QStringLiteral("evil@example.com"));
}

TEST_F(SignInFlow, LinkDuringAVerificationKeepsTheAddressAndIsDropped)
{
    const QString other = QStringLiteral("late@example.com");
    requestCode(other);
    flow->differentEmailButton()->click();
    requestCode(kEmail);
    service.delayNext("/api/auth/verify-code", 400);
    service.replyNext("/api/auth/verify-code", 400, R"({"ok":false,"error":"invalid"})");
    EnterCodeView *enterCode = flow->enterCodeView();
    typeInto(enterCode->codeField(), QStringLiteral("AAAAAA"));
    pressReturn(enterCode->codeField());
    ASSERT_TRUE(enterCode->isVerifying());

    router.setPendingCode(DeepLinkCode{other, QStringLiteral("zzz999")});
    EXPECT_EQ(flow->stageEmail(), kEmail);
    EXPECT_EQ(router.pendingCode(), std::nullopt);
    EXPECT_TRUE(flow->linkNotice()->text().contains(other));

    // The verification ends as it began; the link is not taken up afterwards.
    ASSERT_TRUE(waitUntil([&] { return !enterCode->isVerifying(); }));
    QTest::qWait(100);
    EXPECT_EQ(flow->enterCodeView(), enterCode);
    EXPECT_EQ(flow->stageEmail(), kEmail);
    EXPECT_EQ(enterCode->code(), QStringLiteral("AAAAAA"));
    EXPECT_EQ(service.requestsTo("/api/auth/verify-code").size(), 1);
    EXPECT_FALSE(loggedIn.has_value());
}

TEST_F(SignInFlow, SameAddressLinkDuringAVerificationDoesNotVerifyAgain)
{
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    requestCode(kEmail);
    const QString code = service.codeFor(kEmail);
    service.delayNext("/api/auth/verify-code", 400);
    EnterCodeView *enterCode = flow->enterCodeView();
    typeInto(enterCode->codeField(), code);
    pressReturn(enterCode->codeField());
    ASSERT_TRUE(enterCode->isVerifying());

    router.setPendingCode(DeepLinkCode{kEmail, code});
    EXPECT_EQ(flow->stageEmail(), kEmail);
    ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));
    // Long enough for a second verification to have been sent and answered.
    QTest::qWait(300);
    EXPECT_EQ(service.requestsTo("/api/auth/verify-code").size(), 1);
    EXPECT_EQ(loggedInCount, 1);
}

// A link parked while no sign-in screen was there came before any code the
// screen asks for: it is dropped, not offered for a later request.
TEST_F(SignInFlow, LinkPendingBeforeTheFlowIsDropped)
{
    flow.reset();
    router.setPendingCode(DeepLinkCode{QStringLiteral("nova@example.com"), QStringLiteral("ABC123")});
    makeFlow();
    EXPECT_EQ(flow->stage(), AuthFlowView::Stage::requestCode);
    EXPECT_EQ(router.pendingCode(), std::nullopt);
    requestCode(kEmail);
    EXPECT_EQ(flow->enterCodeView()->code(), QString());
    EXPECT_FALSE(flow->linkNotice()->isVisibleTo(flow.get()));
    QTest::qWait(100);
    EXPECT_TRUE(service.requestsTo("/api/auth/verify-code").isEmpty());
}

TEST_F(SignInFlow, LinkDuringTheWelcomeStepIsIgnored)
{
    const QString other = QStringLiteral("new@example.com");
    requestCode(other);
    flow->differentEmailButton()->click();
    requestCode(kEmail);
    typeInto(flow->enterCodeView()->codeField(), service.codeFor(kEmail));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::needsName; }));
    WelcomeNameView *welcome = flow->welcomeNameView();
    const auto verifies = service.requestsTo("/api/auth/verify-code").size();

    // Even for an address asked for here.
    router.setPendingCode(DeepLinkCode{other, QStringLiteral("q1w2e3")});
    EXPECT_EQ(flow->stage(), AuthFlowView::Stage::needsName);
    EXPECT_EQ(flow->welcomeNameView(), welcome);
    EXPECT_EQ(flow->stageEmail(), kEmail);
    QTest::qWait(100);
    EXPECT_EQ(service.requestsTo("/api/auth/verify-code").size(), verifies);
    EXPECT_FALSE(loggedIn.has_value());
}

// Reduced motion stills the ribbon only: the entrance and every stage change
// animate either way.
TEST_F(SignInFlow, TheEntranceAndStageChangesAnimateWhateverTheMotionSetting)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        makeFlow(reduced);
        EXPECT_TRUE(flow->isAnimating()); // the entrance
        ASSERT_TRUE(waitUntil([&] { return !flow->isAnimating(); }));
        requestCode(kEmail);
        EXPECT_TRUE(flow->isAnimating());
        ASSERT_TRUE(waitUntil([&] { return !flow->isAnimating(); }));
        flow->differentEmailButton()->click();
        EXPECT_TRUE(flow->isAnimating());
        ASSERT_TRUE(waitUntil([&] { return !flow->isAnimating(); }));
    }
}

TEST_F(SignInFlow, HeadingFollowsTheStage)
{
    struct Case {
        AuthFlowView::Stage stage;
        const char *identifier;
    };
    const Case cases[] = {
        {AuthFlowView::Stage::requestCode, "request-code"},
        {AuthFlowView::Stage::enterCode, "enter-code"},
        {AuthFlowView::Stage::needsName, "needs-name"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AuthFlowView::stepIdentifier(c.stage), QLatin1String(c.identifier));

    auto title = [&] { return flow->findChild<QLabel *>(QStringLiteral("title"))->text(); };
    auto subtitle = [&] { return flow->findChild<QLabel *>(QStringLiteral("subtitle"))->text(); };
    EXPECT_EQ(title(), QStringLiteral("Log in"));
    EXPECT_EQ(subtitle(), QStringLiteral("There is no password. We email you a code that works once."));
    requestCode(kEmail);
    EXPECT_EQ(title(), QStringLiteral("Check your inbox"));
    EXPECT_EQ(subtitle(), QStringLiteral("Enter the six-character code we sent you."));
    typeInto(flow->enterCodeView()->codeField(), service.codeFor(kEmail));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::needsName; }));
    EXPECT_EQ(title(), QStringLiteral("Set up your profile"));
    EXPECT_EQ(subtitle(), QStringLiteral("Choose the name and picture guests will see."));
}
