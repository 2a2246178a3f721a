#include <gtest/gtest.h>

#include "Pairing/PairedSession.h"

TEST(PairedSessionEquality, EveryFieldCounts)
{
    const PairedSession base{QUrl("https://api.cratewise.app"), "tok-1", QStringLiteral("Wedding"),
                             QStringLiteral("ABCD"), QrMode::perTable};
    auto changed = [&](auto edit) {
        PairedSession copy = base;
        edit(copy);
        return copy;
    };
    struct Case {
        const char *what;
        PairedSession other;
        bool equal;
    };
    const Case cases[] = {
        {"identical", base, true},
        {"base URL", changed([](PairedSession &s) { s.baseURL = QUrl("http://localhost:8080"); }), false},
        {"token", changed([](PairedSession &s) { s.token = "tok-2"; }), false},
        {"event name", changed([](PairedSession &s) { s.eventName = QStringLiteral("Gala"); }), false},
        {"no event name", changed([](PairedSession &s) { s.eventName.reset(); }), false},
        {"guest code", changed([](PairedSession &s) { s.code = QStringLiteral("WXYZ"); }), false},
        {"placement", changed([](PairedSession &s) { s.qrMode = QrMode::single; }), false},
        {"no placement", changed([](PairedSession &s) { s.qrMode.reset(); }), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.other == base, c.equal);
    }
}
