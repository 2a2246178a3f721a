/*
 * Checks how a stored service address is turned into two bases, one for API calls and one for web
 * pages, by running a table of addresses through both mapping functions. Each row feeds the same
 * text to both, so the two answers are pinned as a pair. The service's own host names come from
 * BuildConfig and are not spelled out in the table. A second test feeds the built-in API origin
 * back into the API mapping.
 */
#include <gtest/gtest.h>

#include "BuildConfig.h"
#include "Networking/CratewiseEndpoints.h"

namespace {

QUrl url(const QString &text)
{
    return QUrl(text);
}

TEST(CratewiseEndpoints, MapsStoredOriginsToTheAPIAndWebOrigins)
{
    const QString api = QString::fromUtf8(BuildConfig::apiHost);
    const QString web = QString::fromUtf8(BuildConfig::webHost);
    struct Case {
        QString input;
        QString apiBase;
        QString webBase;
    };
    // QUrl lower-cases hosts when parsing, so a mixed-case host comes back lower-cased.
    const Case cases[] = {
        {QStringLiteral("http://localhost:3000/x?y=1"), QStringLiteral("http://localhost:8080"),
         QStringLiteral("http://localhost:3000")},
        {QStringLiteral("http://LocalHost:3000"), QStringLiteral("http://localhost:8080"),
         QStringLiteral("http://localhost:3000")},
        {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080"),
         QStringLiteral("http://127.0.0.1:3000")},
        {QStringLiteral("http://[::1]:3000"), QStringLiteral("http://[::1]:8080"), QStringLiteral("http://[::1]:3000")},
        {QStringLiteral("https://localhost"), QStringLiteral("https://localhost"),
         QStringLiteral("http://localhost:3000")},
        {QStringLiteral("http://%1:3000/app").arg(web), QStringLiteral("https://%1").arg(api),
         QStringLiteral("http://%1:3000").arg(web)},
        {QStringLiteral("https://www.%1").arg(web), QStringLiteral("https://%1").arg(api),
         QStringLiteral("https://www.%1").arg(web)},
        {QStringLiteral("https://%1/base").arg(api), QStringLiteral("https://%1/base").arg(api),
         QStringLiteral("https://%1").arg(web)},
        {QStringLiteral("https://elsewhere.test:8443/p"), QStringLiteral("https://elsewhere.test:8443/p"),
         QStringLiteral("https://elsewhere.test:8443")},
        {QStringLiteral("file:///tmp/x"), QStringLiteral("file:///tmp/x"), QStringLiteral("file:///tmp/x")},
    };
    for (const Case &c : cases) {
        // Compared as text, so a trailing slash or leftover path fails the row.
        EXPECT_EQ(CratewiseEndpoints::apiBaseURL(url(c.input)).toString(), c.apiBase) << c.input.toStdString();
        EXPECT_EQ(CratewiseEndpoints::publicWebBaseURL(url(c.input)).toString(), c.webBase) << c.input.toStdString();
    }
}

TEST(CratewiseEndpoints, TheBuiltInAPIOriginMapsToItself)
{
    const QUrl origin = CratewiseEndpoints::builtInAPIOrigin();
    // Mapping an address that is already the API origin must not move it elsewhere.
    EXPECT_EQ(CratewiseEndpoints::apiBaseURL(origin), origin);
}

} // namespace
