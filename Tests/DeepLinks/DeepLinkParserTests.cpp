#include <gtest/gtest.h>

#include <optional>

#include "Auth/DeepLinkParser.h"

inline void PrintTo(const DeepLinkCode &code, std::ostream *os)
{
    *os << "{" << code.email.toStdString() << ", " << code.code.toStdString() << "}";
}

namespace {

struct Case {
    const char *what;
    const char *link;
    std::optional<DeepLinkCode> code;
    std::optional<DeepLinkError> error;
};

DeepLinkCode code(const char *email, const char *value)
{
    return {QString::fromUtf8(email), QString::fromUtf8(value)};
}

constexpr DeepLinkError host = DeepLinkError::unsupportedHost;
constexpr DeepLinkError missing = DeepLinkError::missingParameters;

} // namespace

TEST(DeepLinkParser, ReadsSignInLinksAndRefusesEverythingElse)
{
    const Case cases[] = {
        {"the e-mail's link", "cratewise://verify?email=a%40b.c&code=ABC123", code("a@b.c", "ABC123"), {}},
        {"any scheme", "https://verify?email=a@b.c&code=1", code("a@b.c", "1"), {}},
        {"order of the items", "cratewise://verify?code=XY&email=dj@x.io", code("dj@x.io", "XY"), {}},
        {"path, fragment and other items ignored",
         "cratewise://verify/some/path?utm=1&email=a@b.c&code=C#top",
         code("a@b.c", "C"),
         {}},
        {"user and port around the host", "cratewise://me@verify:99?email=a@b.c&code=C", code("a@b.c", "C"), {}},
        {"first e-mail wins",
         "cratewise://verify?email=first@x.io&email=second@x.io&code=1",
         code("first@x.io", "1"),
         {}},
        {"first code wins", "cratewise://verify?code=1&email=a@b.c&code=2", code("a@b.c", "1"), {}},
        {"percent escapes decoded", "cratewise://verify?email=a%2Bb%40c.d&code=AB%43%20", code("a+b@c.d", "ABC "), {}},
        {"plus stays a plus", "cratewise://verify?email=dj+gigs@x.io&code=A+B", code("dj+gigs@x.io", "A+B"), {}},
        {"no trimming, no case change", "cratewise://verify?email=%20DJ@X.io&code=abc", code(" DJ@X.io", "abc"), {}},

        {"host in capitals", "cratewise://VERIFY?email=a@b.c&code=1", {}, host},
        {"host in mixed case", "cratewise://Verify?email=a@b.c&code=1", {}, host},
        {"host with a trailing full stop", "cratewise://verify.?email=a@b.c&code=1", {}, host},
        {"another host", "cratewise://login?email=a@b.c&code=1", {}, host},
        {"a web page", "https://example.com/verify?email=a@b.c&code=1", {}, host},
        {"no host", "cratewise:verify?email=a@b.c&code=1", {}, host},
        {"empty host", "cratewise:///verify?email=a@b.c&code=1", {}, host},
        {"not a link at all", "verify", {}, host},
        {"empty text", "", {}, host},

        {"only an e-mail", "cratewise://verify?email=a@b.c", {}, missing},
        {"only a code", "cratewise://verify?code=1", {}, missing},
        {"empty code", "cratewise://verify?email=a@b.c&code=", {}, missing},
        {"code without a value", "cratewise://verify?email=a@b.c&code", {}, missing},
        {"empty e-mail", "cratewise://verify?email=&code=1", {}, missing},
        {"first e-mail empty", "cratewise://verify?email=&email=a@b.c&code=1", {}, missing},
        {"no query", "cratewise://verify", {}, missing},
        {"empty query", "cratewise://verify?", {}, missing},
        {"a query that is no URL", "cratewise://verify?email=a b@c.d&code=1", {}, missing},
        {"names differ in case", "cratewise://verify?Email=a@b.c&CODE=1", {}, missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString link = QString::fromUtf8(c.link);
        const Result<DeepLinkCode, DeepLinkError> parsed = DeepLinkParser::parse(link);
        EXPECT_EQ(parsed.ok() ? std::optional(parsed.value()) : std::nullopt, c.code);
        EXPECT_EQ(parsed.ok() ? std::nullopt : std::optional(parsed.error()), c.error);
    }
}
