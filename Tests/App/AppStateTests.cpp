#include <gtest/gtest.h>

#include "App/AppState.h"

namespace {

AccountSession account(const char *name)
{
    return AccountSession::make(QUrl("https://api.cratewise.app"), QString::fromUtf8(name),
                                QStringLiteral("nova@example.com"), QStringLiteral("nova@example.com|character|3"));
}

PairedSession event(const char *token, const char *name)
{
    return {QUrl("https://api.cratewise.app"), QString::fromUtf8(token), QString::fromUtf8(name),
            QStringLiteral("ABCD"), QrMode::single};
}

} // namespace

TEST(AppState, EqualOnlyWithTheSameCaseAndPayload)
{
    const AppState base = AppState::inSession(account("Nova"), event("tok-1", "Gala"));
    struct Case {
        const char *what;
        AppState other;
        bool equal;
    };
    const Case cases[] = {
        {"same", AppState::inSession(account("Nova"), event("tok-1", "Gala")), true},
        {"other account field", AppState::inSession(account("Nova!"), event("tok-1", "Gala")), false},
        {"same token, other event name", AppState::inSession(account("Nova"), event("tok-1", "Party")), false},
        {"home of the same account", AppState::home(account("Nova")), false},
        {"signed out", AppState::loggedOut(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.other == base, c.equal);
    }
    EXPECT_EQ(AppState::loggedOut(), AppState::loggedOut());
}

TEST(AppState, PayloadsAreReadByCase)
{
    EXPECT_EQ(AppState::loggedOut().account(), nullptr);
    EXPECT_EQ(AppState::loggedOut().kind(), AppState::Kind::loggedOut);

    const AppState home = AppState::home(account("Nova"));
    EXPECT_EQ(home.kind(), AppState::Kind::home);
    ASSERT_NE(home.account(), nullptr);
    EXPECT_EQ(home.account()->displayName, QStringLiteral("Nova"));
    EXPECT_EQ(home.paired(), nullptr);

    const AppState session = AppState::inSession(account("Nova"), event("tok-1", "Gala"));
    EXPECT_EQ(session.kind(), AppState::Kind::inSession);
    ASSERT_NE(session.paired(), nullptr);
    EXPECT_EQ(session.paired()->token, QStringLiteral("tok-1"));
    EXPECT_EQ(session.account()->displayName, QStringLiteral("Nova"));
}
