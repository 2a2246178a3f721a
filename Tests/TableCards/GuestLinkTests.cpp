/*
 * Pins down how GuestLink turns a service origin, a guest code, a QR mode and a table count into
 * labelled links. Most tests start from a loopback service on port 8080, whose links are expected
 * on port 3000; one starts from the built-in API origin, whose links belong on the public web
 * origin. Together they fix the number and order of the links, the escaping of awkward codes, and
 * the codes that give no link at all.
 */
#include <gtest/gtest.h>

#include "Networking/CratewiseEndpoints.h"
#include "TableCards/GuestLink.h"

namespace {

const QUrl kLoopback(QStringLiteral("http://127.0.0.1:8080"));

// Joins label and URL into one string per link, so a single comparison covers number, order and
// both fields, and a failure prints readable text.
QStringList texts(const QList<GuestLink> &links)
{
    QStringList out;
    for (const GuestLink &link : links)
        out.append(link.label + QLatin1Char('|') + link.text());
    return out;
}

TEST(GuestLinks, OneLinkPerTableOrOneForTheBooth)
{
    struct Case {
        QrMode mode;
        int tables;
        QStringList expected;
    };
    const QString origin = QStringLiteral("http://127.0.0.1:3000/j/K7Q2");
    QStringList twelve;
    for (int table = 1; table <= 12; ++table)
        twelve.append(QStringLiteral("Table %1|%2/%1").arg(table).arg(origin));
    const Case cases[] = {
        {QrMode::perTable, 1, {QStringLiteral("Table 1|") + origin + QStringLiteral("/1")}},
        {QrMode::perTable, 12, twelve},
        {QrMode::perTable, 13, twelve + QStringList{QStringLiteral("Table 13|") + origin + QStringLiteral("/13")}},
        {QrMode::perTable, 0, {}},
        // The booth gets one link whatever the table count.
        {QrMode::single, 12, {QStringLiteral("DJ Booth|") + origin}},
        {QrMode::single, 0, {QStringLiteral("DJ Booth|") + origin}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(GuestLink::forEvent(kLoopback, QStringLiteral("K7Q2"), c.mode, c.tables)), c.expected)
            << int(c.mode) << " " << c.tables;
}

TEST(GuestLinks, BuiltInServiceLinksUseThePublicWebOrigin)
{
    const QList<GuestLink> links =
        GuestLink::forEvent(CratewiseEndpoints::builtInAPIOrigin(), QStringLiteral("K7Q2"), QrMode::perTable, 2);
    ASSERT_EQ(links.size(), 2);
    // Compared with the endpoint's own value, so the test holds when the public address changes.
    const QUrl web = CratewiseEndpoints::builtInWebOrigin();
    EXPECT_EQ(links[1].url.scheme(), web.scheme());
    EXPECT_EQ(links[1].url.host(), web.host());
    EXPECT_EQ(links[1].url.path(), QStringLiteral("/j/K7Q2/2"));
}

TEST(GuestLinks, CodeIsOneEncodedPathSegment)
{
    struct Case {
        const char *code;
        const char *path; // as the QR code holds it
    };
    // A slash, question mark, hash or percent sign in the code would otherwise split the path, end
    // it or start an escape. The equals sign may stay as it is. Three dots are an ordinary name,
    // unlike one or two, and "./x" must keep its slash escaped or the dot would become a segment
    // of its own.
    const Case cases[] = {
        {"K7Q2", "/j/K7Q2"},
        {"a/b", "/j/a%2Fb"},
        {"café", "/j/caf%C3%A9"},
        {"what?x=1", "/j/what%3Fx=1"},
        {"tag#top", "/j/tag%23top"},
        {"100%", "/j/100%25"},
        {"two words", "/j/two%20words"},
        {"...", "/j/..."},
        {"./x", "/j/.%2Fx"},
    };
    for (const Case &c : cases) {
        const QString code = QString::fromUtf8(c.code);
        const QList<GuestLink> booth = GuestLink::forEvent(kLoopback, code, QrMode::single, 1);
        ASSERT_EQ(booth.size(), 1) << c.code;
        EXPECT_EQ(booth[0].text(), QStringLiteral("http://127.0.0.1:3000") + QString::fromUtf8(c.path)) << c.code;
        // The code comes back whole from the link, and the table stays its own segment.
        const QUrl table = GuestLink::forTable(kLoopback, code, 4).url;
        EXPECT_EQ(table.path(QUrl::FullyEncoded), QString::fromUtf8(c.path) + QStringLiteral("/4")) << c.code;
        EXPECT_TRUE(table.query().isEmpty()) << c.code;
        EXPECT_TRUE(table.fragment().isEmpty()) << c.code;
        // Split in encoded form, where a slash of the code is still %2F: "/j/a%2Fb/4" gives "",
        // "j", "a%2Fb" and "4". Decoded first, it would give five parts.
        const QStringList segments = table.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
        ASSERT_EQ(segments.size(), 4) << c.code;
        EXPECT_EQ(QUrl::fromPercentEncoding(segments[2].toUtf8()), code);
    }
}

TEST(GuestLinks, DotCodesAndTheEmptyCodeMakeNoLinks)
{
    // URL resolution drops the segments "." and "..", and an empty code leaves no segment, so none
    // of these could lead back to an event.
    for (const char *code : {"", ".", ".."}) {
        EXPECT_FALSE(GuestLink::isUsableCode(QString::fromUtf8(code))) << code;
        for (const QrMode mode : {QrMode::perTable, QrMode::single})
            EXPECT_TRUE(GuestLink::forEvent(kLoopback, QString::fromUtf8(code), mode, 12).isEmpty()) << code;
    }
}

} // namespace
