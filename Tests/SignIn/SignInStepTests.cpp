#include <gtest/gtest.h>

#include <QUrl>

#include "Auth/Steps/EnterCodeView.h"
#include "Auth/Steps/RequestCodeView.h"
#include "Auth/Steps/SignInAvatarButton.h"
#include "Auth/Steps/WelcomeNameView.h"
#include "DesignSystem/Components/CWButton.h"
#include "Profile/AvatarPreferenceStore.h"
#include "Profile/HumanAvatarCatalog.h"
#include "SignInTestSupport.h"

using namespace SignInTestSupport;

namespace {

const QString kAccount = QStringLiteral("dj@example.com");

// The steps on their own against the fake service; a case that starts a request
// waits for its end, so no request outlives its view.
class SignInStep : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }

    FakeCratewiseService service;
};

class EnterCodeStep : public SignInStep {};
class RequestCodeStep : public SignInStep {};
class WelcomeStep : public SignInStep {};

} // namespace

TEST_F(EnterCodeStep, UpperCasesEveryChangeOfTheCode)
{
    struct Case {
        const char *typed;
        const char *shown;
    };
    const Case cases[] = {
        {"abc123", "ABC123"},
        {"aBc", "ABC"},
        {" a-b c ", " A-B C "},       // nothing filtered, nothing trimmed
        {"straße", "STRASSE"},        // full Unicode upper-casing
        {"abcdefghij", "ABCDEFGHIJ"}, // no length limit
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EnterCodeView view(service.baseUrl(), kAccount, nullptr);
        typeInto(view.codeField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(view.code(), QString::fromUtf8(c.shown));
        EnterCodeView pasted(service.baseUrl(), kAccount, nullptr);
        pasted.setCode(QString::fromUtf8(c.typed));
        EXPECT_EQ(pasted.code(), QString::fromUtf8(c.shown));
    }
}

TEST_F(RequestCodeStep, ButtonIsDisabledOnlyForAnEmptyAddress)
{
    struct Case {
        const char *email;
        bool enabled;
    };
    const Case cases[] = {
        {"", false},
        {" ", true}, // spaces are sent as typed; the service decides
        {"dj@example.com", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        RequestCodeView view(service.baseUrl(), nullptr);
        typeInto(view.emailField(), QString::fromUtf8(c.email));
        EXPECT_EQ(view.sendButton()->isEnabled(), c.enabled);
        pressReturn(view.emailField());
        EXPECT_EQ(view.isSending(), c.enabled);
        EXPECT_FALSE(view.sendButton()->isEnabled()); // empty, or busy
        EXPECT_TRUE(view.emailField()->isEnabled());
        EXPECT_EQ(view.sendButton()->text(),
                  c.enabled ? QStringLiteral("Sending…") : QStringLiteral("Email me a code"));
        ASSERT_TRUE(waitUntil([&] { return !view.isSending(); }));
    }
}

TEST_F(EnterCodeStep, ButtonIsDisabledForAnEmptyCodeOrWhileVerifying)
{
    struct Case {
        const char *code;
        bool enabled;
    };
    const Case cases[] = {
        {"", false},
        {" ", true},
        {"ABC123", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EnterCodeView view(service.baseUrl(), kAccount, nullptr);
        typeInto(view.codeField(), QString::fromUtf8(c.code));
        EXPECT_EQ(view.verifyButton()->isEnabled(), c.enabled);
        pressReturn(view.codeField());
        EXPECT_EQ(view.isVerifying(), c.enabled);
        EXPECT_FALSE(view.verifyButton()->isEnabled());
        EXPECT_TRUE(view.codeField()->isEnabled());
        EXPECT_EQ(view.verifyButton()->text(),
                  c.enabled ? QStringLiteral("Verifying…") : QStringLiteral("Verify code"));
        ASSERT_TRUE(waitUntil([&] { return !view.isVerifying(); }));
    }
}

TEST_F(WelcomeStep, ButtonIsDisabledForABlankNameOrWhileSaving)
{
    struct Case {
        const char *name;
        bool enabled;
    };
    const Case cases[] = {
        {"DJ ", true},                                       // the untouched field
        {"", false},         {"  \t ", false}, {"\n", true}, // line breaks are not blanks here
        {" DJ Nova ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WelcomeNameView view(service.baseUrl(), kAccount, nullptr);
        view.nameField()->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(view.continueButton()->isEnabled(), c.enabled);
        pressReturn(view.nameField());
        EXPECT_EQ(view.isSaving(), c.enabled);
        EXPECT_FALSE(view.continueButton()->isEnabled());
        // The picture stays changeable during a save.
        EXPECT_TRUE(view.portraitButtons().first()->isEnabled());
        EXPECT_TRUE(view.nameField()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !view.isSaving(); }));
    }
}

TEST_F(WelcomeStep, OffersFivePortraitsAroundTheStoredChoice)
{
    struct Case {
        const char *storedSeed; // empty: nothing stored
        QList<int> indices;
        int chosen;
        bool dj;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4}, 0, false},
        {"dj@example.com|character|9", {0, 1, 2, 3, 9}, 9, false},
        {"dj@example.com|character|4", {0, 1, 2, 3, 4}, 4, false},
        {"  dj@example.com|character|12|EDITION|DJ ", {0, 1, 2, 3, 12}, 12, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storedSeed);
        if (*c.storedSeed)
            AvatarPreferenceStore::save(AvatarPreference{QString::fromUtf8(c.storedSeed), std::nullopt}, kAccount);
        WelcomeNameView view(service.baseUrl(), kAccount, nullptr);
        const QStringList seeds = view.characterSeeds();
        ASSERT_EQ(seeds.size(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(HumanAvatarCatalog::index(seeds.at(i)), c.indices.at(i));
            EXPECT_EQ(HumanAvatarCatalog::isDJEditionSeed(seeds.at(i)), c.dj);
            EXPECT_EQ(view.portraitButtons().at(i)->isChosen(), c.indices.at(i) == c.chosen);
        }
        EXPECT_FALSE(view.photoButton()->isChosen());
    }
}

TEST_F(WelcomeStep, PickingAPortraitDropsThePhotoFromTheChoice)
{
    WelcomeNameView view(service.baseUrl(), kAccount, nullptr);
    view.portraitButtons().at(3)->click();
    EXPECT_EQ(HumanAvatarCatalog::index(view.selectedSeed()), 3);
    EXPECT_EQ(view.photoFilename(), std::nullopt);
    EXPECT_TRUE(view.portraitButtons().at(3)->isChosen());
    EXPECT_FALSE(view.portraitButtons().at(0)->isChosen());
}
