#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryFile>

#include "Profile/HumanAvatarView.h"
#include "ScreenshotSupport.h"
#include "TableCards/TableCardView.h"

namespace {

// What zbarimg reads from the image, one entry per symbol.
QStringList decoded(const QImage &image)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/card-XXXXXX.png"));
    if (!file.open() || !image.save(&file, "PNG"))
        return {QStringLiteral("<could not write the image>")};
    file.close();
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file.fileName()});
    if (!zbar.waitForFinished(60000))
        return {QStringLiteral("<zbarimg did not finish>")};
    QStringList lines = QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

QImage rendered(TableCardView &card, qreal scale)
{
    QImage image(card.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    card.render(&image);
    return image;
}

TEST(TableCard, BoothLookOnlyForTheExactBoothLabel)
{
    struct Case {
        const char *label;
        bool booth;
    };
    const Case cases[] = {
        {"DJ Booth", true}, {"dj booth", false}, {"DJ BOOTH", false}, {"Table 3", false}, {"", false},
    };
    for (const Case &c : cases) {
        TableCardView card(QStringLiteral("Spring Gala"), QString::fromUtf8(c.label),
                           QUrl(QStringLiteral("https://cratewise.app/j/CW-2048")));
        EXPECT_EQ(card.isBooth(), c.booth) << c.label;
        EXPECT_EQ(card.size(), QSize(220, 278)) << c.label;
    }
}

TEST(TableCard, LinkTextDropsTheSchemeOnly)
{
    struct Case {
        const char *url;
        const char *text;
    };
    const Case cases[] = {
        {"https://cratewise.app/j/CW-2048/8", "cratewise.app/j/CW-2048/8"},
        {"http://127.0.0.1:3000/j/CW-2048", "127.0.0.1:3000/j/CW-2048"},
        {"https://cratewise.app/j/CW%202048", "cratewise.app/j/CW%202048"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TableCardView::linkText(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.text)) << c.url;
}

TEST(TableCard, QRCodeOfBothLooksDecodesToTheURL)
{
    const QString seed = HumanAvatarView::images().isEmpty() ? QString() : QStringLiteral("nova");
    struct Case {
        const char *label;
        const char *url;
        bool withSeed;
        const char *screenshot;
    };
    const Case cases[] = {
        {"Table 8", "https://cratewise.app/j/CW-2048/8", true, "table-card.png"},
        {"DJ Booth", "https://cratewise.app/j/CW-2048", true, "booth-card.png"},
        {"Table 12", "http://127.0.0.1:3000/j/CW-2048/12", false, nullptr},
        {"DJ Booth", "https://cratewise.app/j/CW-2048", false, nullptr},
    };
    for (const Case &c : cases) {
        const QString url = QString::fromUtf8(c.url);
        TableCardView card(QStringLiteral("Spring Gala, Riverside Ballroom"), QString::fromUtf8(c.label), QUrl(url),
                           c.withSeed ? std::optional<QString>(seed) : std::nullopt);
        EXPECT_EQ(decoded(rendered(card, 3)), QStringList{url}) << c.label << " " << c.url;
        if (c.screenshot) {
            EXPECT_TRUE(HomeScreenshots::save(&card, QString::fromUtf8(c.screenshot)));
        }
    }
}

TEST(TableCard, LongNamesKeepTheCodeInPlace)
{
    const QUrl url(QStringLiteral("https://cratewise.app/j/CW-2048/8"));
    TableCardView shortName(QStringLiteral("Gala"), QStringLiteral("Table 8"), url);
    TableCardView longName(QStringLiteral("The Very Long Annual Spring Gala Evening At The Riverside Ballroom Hall"),
                           QStringLiteral("Table 8"), url);
    EXPECT_EQ(decoded(rendered(longName, 3)), QStringList{url.toString()});
    // The code sits at the same place whatever the title's length.
    const QImage a = rendered(shortName, 1);
    const QImage b = rendered(longName, 1);
    EXPECT_EQ(a.copy(50, 110, 120, 110), b.copy(50, 110, 120, 110));
}

} // namespace
