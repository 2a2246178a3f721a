#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Auth/DeepLinkRouter.h"

namespace {
const QString kLinkA = QStringLiteral("cratewise://verify?email=a%40b.c&code=ABC123");
const QString kLinkB = QStringLiteral("cratewise://verify?email=z%40y.x&code=999999");
} // namespace

TEST(DeepLinkRouter, StartsWithNothingPending)
{
    const DeepLinkRouter router;
    EXPECT_EQ(router.pendingCode(), std::nullopt);
}

TEST(DeepLinkRouter, ASignInLinkIsParkedAndANewerOneReplacesIt)
{
    DeepLinkRouter router;
    QSignalSpy changes(&router, &DeepLinkRouter::pendingCodeChanged);

    EXPECT_TRUE(router.handleLink(kLinkA));
    EXPECT_EQ(router.pendingCode(), (DeepLinkCode{"a@b.c", "ABC123"}));
    EXPECT_TRUE(router.handleLink(kLinkB));
    EXPECT_EQ(router.pendingCode(), (DeepLinkCode{"z@y.x", "999999"}));
    EXPECT_EQ(changes.count(), 2);
}

TEST(DeepLinkRouter, AnythingButASignInLinkLeavesThePendingCodeAlone)
{
    DeepLinkRouter router;
    ASSERT_TRUE(router.handleLink(kLinkA));
    QSignalSpy changes(&router, &DeepLinkRouter::pendingCodeChanged);

    const QString others[] = {
        QStringLiteral("cratewise://verify?email=a%40b.c"),
        QStringLiteral("cratewise://VERIFY?email=x%40y.z&code=1"),
        QStringLiteral("https://example.com/?email=x%40y.z&code=1"),
        QStringLiteral("not a link"),
        QString(),
    };
    for (const QString &other : others) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_FALSE(router.handleLink(other));
        EXPECT_EQ(router.pendingCode(), (DeepLinkCode{"a@b.c", "ABC123"}));
    }
    EXPECT_EQ(changes.count(), 0);
}

TEST(DeepLinkRouter, TheSameCodeAgainIsNoChangeAndClearingIsOne)
{
    DeepLinkRouter router;
    ASSERT_TRUE(router.handleLink(kLinkA));
    QSignalSpy changes(&router, &DeepLinkRouter::pendingCodeChanged);

    router.setPendingCode(DeepLinkCode{"a@b.c", "ABC123"});
    EXPECT_EQ(changes.count(), 0);
    router.setPendingCode(std::nullopt);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(router.pendingCode(), std::nullopt);
}
