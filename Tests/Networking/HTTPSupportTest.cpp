/*
 * Pins the helpers that requests and replies pass through: form bodies, path segments, the status
 * check and the text shown for errors. The tests need no server, as they call the functions with
 * literal values and compare the results. A status becomes an optional CratewiseError, while error
 * codes given as text go through AccountError. The two encoders differ on a space, which is + in a
 * form and %20 in a path segment.
 */
#include <gtest/gtest.h>

#include "Networking/HTTPSupport.h"

namespace {

TEST(FormEncoding, EncodesEachCharacterClassAsTheServiceExpects)
{
    // A space becomes +, so a literal + has to become %2B or the two would decode alike. Escapes
    // are written per UTF-8 byte, not per character: U+1F3B5 takes four bytes and gives
    // %F0%9F%8E%B5. A null QString counts as an empty value and leaves just "k=".
    struct Case {
        QString value;
        QByteArray encoded;
    };
    const Case cases[] = {
        {QStringLiteral("a b+c"), "a+b%2Bc"},
        {QStringLiteral("AZaz09-._*"), "AZaz09-._*"},
        {QStringLiteral("+&=/~%"), "%2B%26%3D%2F%7E%25"},
        {QStringLiteral("\u00C9t\u00E9"), "\xC3\x89t\xC3\xA9"}, // letters outside ASCII stay raw UTF-8
        {QStringLiteral("\u0661\u0662"), "\xD9\xA1\xD9\xA2"},   // Arabic-Indic digits
        {QStringLiteral("e\u0301"), "e\xCC\x81"},               // a combining mark counts as a letter
        {QStringLiteral("\U0001F3B5!"), "%F0%9F%8E%B5%21"},     // emoji and punctuation are escaped
        {QStringLiteral("line\nbreak"), "line%0Abreak"},
        {QString(), ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HTTPSupport::formEncode({{QStringLiteral("k"), c.value}}), "k=" + c.encoded) << c.value.toStdString();
    }
}

TEST(FormEncoding, JoinsPairsAndEncodesKeysToo)
{
    // The & and = that separate pairs are added unescaped, while those inside a key or value turn
    // into %26 and %3D, so a reader can still split the body correctly. Pairs keep the order they
    // were given in.
    EXPECT_EQ(HTTPSupport::formEncode(
                  {{QStringLiteral("track key"), QStringLiteral("x")}, {QStringLiteral("a&b"), QStringLiteral("1=2")}}),
              "track+key=x&a%26b=1%3D2");
    EXPECT_TRUE(HTTPSupport::formEncode({}).isEmpty());
}

TEST(StatusCheck, MapsStatusesToFailures)
{
    // 199 and 300 sit just outside the success range of 200 to 299. Only 401 ends the session
    // here; 403 is reported as a plain server error.
    struct Case {
        int status;
        std::optional<CratewiseError::Kind> failure;
    };
    const Case cases[] = {
        {200, std::nullopt},
        {204, std::nullopt},
        {299, std::nullopt},
        {404, CratewiseError::Kind::NotFound},
        {199, CratewiseError::Kind::Server},
        {300, CratewiseError::Kind::Server},
        {401, CratewiseError::Kind::SessionEnded},
        {403, CratewiseError::Kind::Server},
        {500, CratewiseError::Kind::Server},
    };
    for (const Case &c : cases) {
        const std::optional<CratewiseError> failure = HTTPSupport::checkStatus(c.status);
        // This has to be an ASSERT: a mismatch leaves the test before *c.failure below could be
        // read from an empty optional.
        ASSERT_EQ(failure.has_value(), c.failure.has_value()) << c.status;
        if (failure) {
            EXPECT_EQ(failure->kind(), *c.failure) << c.status;
        }
    }
}

TEST(ServiceErrors, DescribeThemselvesInTheUsersWords)
{
    EXPECT_EQ(CratewiseError::server(500).errorDescription(),
              QStringLiteral("The console server returned an error (HTTP 500)."));
    // The detail given to decoding stays out of the user's text, whereas network shows its message
    // unchanged.
    EXPECT_EQ(CratewiseError::decoding(QStringLiteral("key 'x' missing")).errorDescription(),
              QStringLiteral("The console server sent back something this app didn't understand."));
    EXPECT_EQ(CratewiseError::network(QStringLiteral("Connection refused")).errorDescription(),
              QStringLiteral("Connection refused"));
    EXPECT_EQ(CratewiseError::invalidURL().errorDescription(),
              QStringLiteral("That doesn't look like a Cratewise console link."));
    EXPECT_EQ(CratewiseError::notFound().errorDescription(),
              QStringLiteral("No session found for that link. Double-check it's the current console link."));
    EXPECT_EQ(CratewiseError::sessionEnded().errorDescription(),
              QStringLiteral("Your session has ended. Sign in again to continue."));
}

TEST(ServiceErrors, AccountErrorCodesAreComparedExactly)
{
    // A known code has a fixed sentence, and the other codes are quoted in a fallback. Case
    // matters, so "Rate" misses "rate" and is quoted, and an empty code leaves empty parentheses.
    struct Case {
        const char *code;
        const char *text;
    };
    const Case cases[] = {
        {"rate", "Too many attempts. Wait a bit and try again."},
        {"invalid", "That code is wrong or has expired."},
        {"bad_email", "That doesn't look like a valid email address."},
        {"bad_input", "Enter the 6-character code exactly as emailed."},
        {"mail_failed", "We couldn't send the email. Try again in a moment."},
        {"mail_interrupted", "Email delivery was interrupted. Try again in a moment."},
        {"Rate", "Something went wrong (Rate)."},
        {"expired", "Something went wrong (expired)."},
        {"", "Something went wrong ()."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AccountError::rejected(QString::fromUtf8(c.code)).errorDescription(), QString::fromUtf8(c.text));
    }
}

TEST(PathSegment, EncodesOnlyWhatCouldEscapeTheSegment)
{
    // A raw slash, ? or # would end the segment, and a raw % would read as the start of an escape,
    // so "100%" becomes "100%25". Letters, digits and - _ . ~ need no escaping in a URL and stay
    // as they are.
    struct Case {
        QString token;
        QString segment;
    };
    const Case cases[] = {
        {QStringLiteral("AbC-12_x.y~z"), QStringLiteral("AbC-12_x.y~z")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("a?b#c"), QStringLiteral("a%3Fb%23c")},
        {QStringLiteral("100%"), QStringLiteral("100%25")},
        {QStringLiteral(".."), QStringLiteral("..")},
        {QStringLiteral("a b"), QStringLiteral("a%20b")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HTTPSupport::pathSegment(c.token), c.segment) << c.token.toStdString();
    }
}

} // namespace
