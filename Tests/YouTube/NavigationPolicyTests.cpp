#include <gtest/gtest.h>

#include "YouTube/BrowserNavigationPolicy.h"
#include "YouTube/PageReading.h"

using namespace BrowserNavigationPolicy;

TEST(NavigationPolicyTest, Decisions)
{
    const struct {
        const char *url;
        Kind kind;
        bool mainFrame;
        Decision expected;
    } cases[] = {
        {"https://www.youtube.com/watch?v=Ab3_x-9QrZk", Kind::linkClicked, true, Decision::allow},
        {"http://youtube.com/", Kind::typed, true, Decision::allow},
        {"https://m.youtube.com/", Kind::redirect, true, Decision::allow},
        {"https://consent.youtube.com/m", Kind::redirect, true, Decision::allow},
        {"https://youtu.be/Ab3_x-9QrZk", Kind::linkClicked, true, Decision::allow},
        {"https://accounts.google.com/ServiceLogin", Kind::formSubmitted, true, Decision::allow},
        {"https://consent.google.com/save", Kind::formSubmitted, true, Decision::allow},
        {"https://WWW.YOUTUBE.COM/", Kind::linkClicked, true, Decision::allow},
        {"https://example.org/page", Kind::linkClicked, true, Decision::openExternally},
        {"https://notyoutube.com/", Kind::linkClicked, true, Decision::openExternally},
        {"https://example.org/page", Kind::redirect, true, Decision::cancel},
        {"https://example.org/page", Kind::formSubmitted, true, Decision::cancel},
        {"https://example.org/page", Kind::other, true, Decision::cancel},
        {"https://example.org/page", Kind::backForward, true, Decision::cancel},
        {"https://google.com/", Kind::linkClicked, true, Decision::openExternally},
        {"mailto:dj@example.org", Kind::linkClicked, true, Decision::cancel},
        {"file:///etc/passwd", Kind::linkClicked, true, Decision::cancel},
        {"javascript:alert(1)", Kind::linkClicked, true, Decision::cancel},
        {"data:text/html,hi", Kind::other, true, Decision::cancel},
        {"about:blank", Kind::other, true, Decision::cancel},
        {"", Kind::linkClicked, true, Decision::cancel},
        // Frames inside the page.
        {"https://ads.example.net/frame", Kind::other, false, Decision::allow},
        {"http://example.net/", Kind::linkClicked, false, Decision::allow},
        {"about:blank", Kind::other, false, Decision::allow},
        {"data:text/html,hi", Kind::other, false, Decision::allow},
        {"blob:https://www.youtube.com/0b5e", Kind::other, false, Decision::allow},
        {"file:///etc/passwd", Kind::other, false, Decision::cancel},
        {"chrome://settings", Kind::other, false, Decision::cancel},
        {"mailto:dj@example.org", Kind::linkClicked, false, Decision::cancel},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decide(QUrl(QString::fromUtf8(c.url)), c.kind, c.mainFrame), c.expected) << c.url;
}

TEST(NavigationPolicyTest, NewWindowsCountAsClickedLinksOnlyWhenTheUserAsked)
{
    const QUrl site(QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk"));
    const QUrl outside(QStringLiteral("https://example.org/"));
    EXPECT_EQ(decideNewWindow(site, true), Decision::allow);
    EXPECT_EQ(decideNewWindow(outside, true), Decision::openExternally);
    EXPECT_EQ(decideNewWindow(QUrl(QStringLiteral("mailto:a@b.c")), true), Decision::cancel);
    EXPECT_EQ(decideNewWindow(site, false), Decision::cancel);
    EXPECT_EQ(decideNewWindow(outside, false), Decision::cancel);
}

TEST(NavigationPolicyTest, ExternalOpensAreLimitedToOncePerSecondPerAddress)
{
    ExternalOpenThrottle throttle;
    const QUrl a(QStringLiteral("https://example.org/a"));
    const QUrl b(QStringLiteral("https://example.org/b"));
    EXPECT_TRUE(throttle.allow(a, 10'000));
    EXPECT_FALSE(throttle.allow(a, 10'500));
    EXPECT_TRUE(throttle.allow(b, 10'500));
    EXPECT_FALSE(throttle.allow(a, 10'999));
    EXPECT_TRUE(throttle.allow(a, 11'000));
}

TEST(PageReadingTest, OnlyThreeBoundedStringsPass)
{
    using PageReading::Result;
    const QString longTitle(PageReading::kMaxTitleLength + 1, u'x');
    const struct {
        const char *name;
        QVariant value;
        std::optional<Result> expected;
    } cases[] = {
        {"all three", QVariantMap{{"id", "Ab3_x-9QrZk"}, {"title", "Song"}, {"channel", "Band"}},
         Result{QStringLiteral("Ab3_x-9QrZk"), QStringLiteral("Song"), QStringLiteral("Band")}},
        {"missing keys", QVariantMap{{"title", "Song"}}, Result{std::nullopt, QStringLiteral("Song"), std::nullopt}},
        {"a number", QVariantMap{{"id", 42}, {"title", "Song"}}, std::nullopt},
        {"an object", QVariantMap{{"id", "x"}, {"title", QVariantMap{{"a", "b"}}}}, std::nullopt},
        {"extra key", QVariantMap{{"id", "x"}, {"title", "Song"}, {"html", "<b>"}}, std::nullopt},
        {"too long", QVariantMap{{"id", "x"}, {"title", longTitle}}, std::nullopt},
        {"a string", QVariant(QStringLiteral("Song")), std::nullopt},
        {"a list", QVariantList{QStringLiteral("Song")}, std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageReading::accept(c.value), c.expected) << c.name;
}
