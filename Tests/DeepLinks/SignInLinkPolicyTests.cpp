#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Auth/SignInLinkPolicy.h"

namespace {

using Step = SignInLinkPolicy::Step;
using Screen = SignInLinkPolicy::Screen;
using Fill = SignInLinkPolicy::Fill;

const QString kDJ = QStringLiteral("Nova@Example.com");
const QString kGuest = QStringLiteral("guest@example.com");
const DeepLinkCode kDJLink{QStringLiteral(" nova@EXAMPLE.com"), QStringLiteral("abc123")};
const DeepLinkCode kGuestLink{kGuest, QStringLiteral("guest1")};

const Screen kRequestStep{Step::requestCode};
const Screen kEnterStep{Step::enterCode};
const Screen kRequesting{Step::requestCode, true};
const Screen kLinkCodeWaits{Step::enterCode, false, false, true};

// The notice's text holds `part`; an empty part: there is no notice.
void expectNotice(const SignInLinkPolicy &links, const char *part)
{
    if (!*part) {
        EXPECT_EQ(links.notice(), std::nullopt) << links.notice()->toStdString();
        return;
    }
    ASSERT_TRUE(links.notice());
    EXPECT_TRUE(links.notice()->contains(QLatin1String(part))) << links.notice()->toStdString();
}

} // namespace

// Which step a link finds decides what becomes of it: filled in for the DJ to
// confirm (for the address as the DJ wrote it), or said and left unused.
TEST(SignInLinkPolicy, ALinkFillsTheCodeOnlyForACodeAskedForThatNothingElseHolds)
{
    struct Case {
        const char *name;
        std::function<void(SignInLinkPolicy &)> before;
        Screen screen;
        DeepLinkCode link;
        std::optional<Fill> fill;
        const char *notice;
    };
    const Case cases[] = {
        {"request step, nothing asked for", [](SignInLinkPolicy &) {}, kRequestStep, kDJLink, std::nullopt,
         "no code was requested for that address"},
        {"request step, after the DJ went back", [](SignInLinkPolicy &links) { links.codeSent(kDJ); }, kRequestStep,
         kDJLink, Fill{kDJ, kDJLink.code}, "is filled in"},
        {"enter-code step", [](SignInLinkPolicy &links) { links.codeSent(kDJ); }, kEnterStep, kDJLink,
         Fill{kDJ, kDJLink.code}, "is filled in"},
        {"enter-code step for an address asked for before",
         [](SignInLinkPolicy &links) {
             links.codeSent(kGuest);
             links.codeSent(kDJ);
         },
         kEnterStep, kGuestLink, Fill{kGuest, kGuestLink.code}, "is filled in"},
        {"while the code is checked", [](SignInLinkPolicy &links) { links.codeSent(kDJ); },
         Screen{Step::enterCode, false, true}, kDJLink, std::nullopt, "while a code was being checked"},
        {"welcome step", [](SignInLinkPolicy &links) { links.codeSent(kDJ); }, Screen{Step::needsName}, kDJLink,
         std::nullopt, "after your code was verified"},
        {"a used code's link",
         [](SignInLinkPolicy &links) {
             links.codeSent(kDJ);
             links.codeVerified(kDJ);
         },
         kRequestStep, kDJLink, std::nullopt, "no code was requested for that address"},
        {"the DJ's code waits",
         [](SignInLinkPolicy &links) {
             links.codeSent(kDJ);
             links.linkArrived(kDJLink, kEnterStep);
         },
         kLinkCodeWaits, DeepLinkCode{kDJ, QStringLiteral("second")}, std::nullopt, "earlier link was waiting"},
        {"another address's code waits, a third's link",
         [](SignInLinkPolicy &links) {
             links.codeSent(kGuest);
             links.codeSent(QStringLiteral("third@example.com"));
             links.codeSent(kDJ);
             links.linkArrived(kGuestLink, kEnterStep);
         },
         kLinkCodeWaits, DeepLinkCode{QStringLiteral("third@example.com"), QStringLiteral("third1")}, std::nullopt,
         "earlier link was waiting"},
        {"another address's code waits, the DJ's own link",
         [](SignInLinkPolicy &links) {
             links.codeSent(kGuest);
             links.codeSent(kDJ);
             links.linkArrived(kGuestLink, kEnterStep);
         },
         kLinkCodeWaits, kDJLink, Fill{kDJ, kDJLink.code}, "is filled in"},
        {"after the DJ cleared the code",
         [](SignInLinkPolicy &links) {
             links.codeSent(kDJ);
             links.linkArrived(kDJLink, kEnterStep);
             links.codeEdited(QString());
         },
         kEnterStep, DeepLinkCode{kDJ, QStringLiteral("second")}, Fill{kDJ, QStringLiteral("second")}, "is filled in"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SignInLinkPolicy::Addresses requested;
        SignInLinkPolicy links(requested);
        c.before(links);
        EXPECT_EQ(links.linkArrived(c.link, c.screen), c.fill);
        expectNotice(links, c.notice);
    }
}

// A link that comes while a code is asked for may be that code's: it waits, unsaid,
// for the answer. One waits at a time, and the DJ's own takes another's place.
TEST(SignInLinkPolicy, ALinkDuringARequestWaitsForItsAnswer)
{
    struct Case {
        const char *name;
        QList<DeepLinkCode> links;
        bool sent;
        std::optional<Fill> fill;
        const char *notice;
    };
    const Case cases[] = {
        {"sent", {kDJLink}, true, Fill{kDJ, kDJLink.code}, "is filled in"},
        {"failed", {kDJLink}, false, std::nullopt, "no code was requested for that address"},
        {"the DJ's own after another's", {kGuestLink, kDJLink}, true, Fill{kDJ, kDJLink.code}, "is filled in"},
        {"another's after the DJ's own", {kDJLink, kGuestLink}, true, Fill{kDJ, kDJLink.code}, "is filled in"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SignInLinkPolicy::Addresses requested;
        SignInLinkPolicy links(requested);
        links.requestStarted(kDJ);
        for (const DeepLinkCode &link : c.links)
            EXPECT_EQ(links.linkArrived(link, kRequesting), std::nullopt);
        if (c.sent)
            links.codeSent(kDJ);
        EXPECT_EQ(links.takeHeldLink(c.sent ? kEnterStep : kRequestStep), c.fill);
        expectNotice(links, c.notice);
        // Taken once.
        EXPECT_EQ(links.takeHeldLink(kEnterStep), std::nullopt);
    }
}

// The notice that a link filled the code in goes with the code and with the step;
// a code the DJ only changes keeps it, and a refusal stays until the step changes.
TEST(SignInLinkPolicy, TheNoticeGoesWithTheFilledCodeOrTheStep)
{
    struct Case {
        const char *name;
        DeepLinkCode link;
        std::function<void(SignInLinkPolicy &)> then;
        bool stays;
    };
    const Case cases[] = {
        {"code cleared", kDJLink, [](SignInLinkPolicy &links) { links.codeEdited(QString()); }, false},
        {"code changed", kDJLink, [](SignInLinkPolicy &links) { links.codeEdited(QStringLiteral("ABC12")); }, true},
        {"step changed", kDJLink, [](SignInLinkPolicy &links) { links.stepChanged(); }, false},
        {"refusal, field cleared", kGuestLink, [](SignInLinkPolicy &links) { links.codeEdited(QString()); }, true},
        {"refusal, step changed", kGuestLink, [](SignInLinkPolicy &links) { links.stepChanged(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SignInLinkPolicy::Addresses requested;
        SignInLinkPolicy links(requested);
        links.codeSent(kDJ);
        links.linkArrived(c.link, kEnterStep);
        ASSERT_TRUE(links.notice());
        c.then(links);
        EXPECT_EQ(links.notice().has_value(), c.stays);
    }
}
