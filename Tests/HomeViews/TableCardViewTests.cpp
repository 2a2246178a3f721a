/*
 * Renders table cards and QR tiles offscreen and judges them by their pixels. rendered() paints a
 * card into an image and decoded() hands an image to the zbarimg program, so a code counts as
 * right when an independent reader gets the exact link back. Other tests compare whole images to
 * show that two inputs give the same picture or different ones. The decoding tests need zbarimg to
 * be installed, and the badge test needs the portraits.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryFile>

#include "TableCards/QRCodeRenderer.h"
#include "Profile/HumanAvatarView.h"
#include "ScreenshotSupport.h"
#include "TableCards/TableCardView.h"

namespace {

// What zbarimg reads from the image, one entry per symbol.
QStringList decoded(const QImage &image)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/card-XXXXXX.png"));
    // Failures come back as a marker entry instead of an empty list, so the comparison in the
    // calling test prints the reason.
    if (!file.open() || !image.save(&file, "PNG"))
        return {QStringLiteral("<could not write the image>")};
    // Closing keeps the file on disk for zbarimg; QTemporaryFile removes it when the object is
    // destroyed.
    file.close();
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file.fileName()});
    // Also false when the program could not be started, so a missing zbarimg ends in the same
    // marker.
    if (!zbar.waitForFinished(60000))
        return {QStringLiteral("<zbarimg did not finish>")};
    QStringList lines = QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The output ends in a newline, which would otherwise leave an empty last entry. No symbol
    // found gives an empty list.
    lines.removeAll(QString());
    return lines;
}

QImage rendered(TableCardView &card, qreal scale)
{
    // At scale 3 the card of 220 by 278 becomes 660 by 834 pixels, which gives the reader more
    // pixels for each module of the code.
    QImage image(card.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // White stands behind anything the card leaves transparent.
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
    // The label is compared exactly, case included, and the size stays the same for both looks.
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
    // Port and path stay, and the percent escape is not decoded to a space, so the printed text
    // can still be typed in as a link.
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
    // Without portraits in the build the seed is empty rather than absent, so these cards still
    // take the path for a seed.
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
        // Comparing the whole list also demands that exactly one symbol is found. The cases cover
        // both looks with and without a seed, because the badge covers the middle of the code.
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
    // The area is 120 wide and starts 50 from the left, so it is centred in the 220 wide card, and
    // it has to match pixel for pixel.
    EXPECT_EQ(a.copy(50, 110, 120, 110), b.copy(50, 110, 120, 110));
}

} // namespace

// The centre badge is the DJ edition of the seed, whatever edition the seed names.
TEST(TableCard, TheBadgeIsAlwaysTheDJEditionOfTheSeed)
{
    // Without portraits the comparisons below would say nothing about editions, so the test stops
    // here.
    ASSERT_FALSE(HumanAvatarView::images().isEmpty()) << "the portraits ship with the build";
    const QUrl url(QStringLiteral("https://cratewise.app/j/CW-2048/8"));
    const auto card = [&url](std::optional<QString> seed) {
        TableCardView view(QStringLiteral("Spring Gala"), QStringLiteral("Table 8"), url, std::move(seed));
        return rendered(view, 2);
    };
    const QString original = QStringLiteral("nova@example.com|character|3");
    // The same seed with an edition field added, which must not change the badge.
    const QString dj = original + QStringLiteral("|edition|dj");
    const QImage ofOriginalSeed = card(original);
    const QImage ofDJSeed = card(dj);
    EXPECT_EQ(ofOriginalSeed, ofDJSeed) << "both seeds show the same DJ-edition portrait";
    // Guards against a false match: if the seed had no effect on the card, the equality above
    // would hold as well.
    EXPECT_NE(card(QStringLiteral("nova@example.com|character|4")), ofDJSeed) << "another portrait, another badge";

    // The badge itself: DJ edition, not the edition the seed names.
    const QString payload = url.toString();
    // Tiles are compared without the card around them, so a difference can only come from the
    // badge.
    const QImage djTile = QRCodeRenderer::tile(payload, 105, QRCodeRenderer::Badge::djPortrait(original), 2);
    EXPECT_EQ(djTile, QRCodeRenderer::tile(
                          payload, 105,
                          QRCodeRenderer::Badge::portrait(HumanAvatarView::portrait(original, AvatarEdition::dj)), 2));
    EXPECT_NE(djTile,
              QRCodeRenderer::tile(
                  payload, 105,
                  QRCodeRenderer::Badge::portrait(HumanAvatarView::portrait(original, AvatarEdition::original)), 2));

    // An empty seed still counts: a portrait, not the brand mark.
    const QImage ofEmptySeed = card(QString());
    // An empty QString still fills the optional, so it must not be treated like nullopt.
    EXPECT_NE(ofEmptySeed, card(std::nullopt));
    EXPECT_FALSE(HumanAvatarView::portrait(QString(), AvatarEdition::dj).isNull());
    EXPECT_EQ(decoded(ofEmptySeed), QStringList{payload});
}

TEST(TableCard, AMissingPortraitShowsThePersonSymbolNotTheBrandMark)
{
    const QString payload = QStringLiteral("https://cratewise.app/j/CW-2048/8");
    // A null image in a portrait badge, a null image in a brand badge and no badge at all are
    // three separate cases.
    const QImage missing = QRCodeRenderer::tile(payload, 105, QRCodeRenderer::Badge::portrait(QImage()), 2);
    const QImage brand = QRCodeRenderer::tile(payload, 105, QRCodeRenderer::Badge::brandMark(QImage()), 2);
    const QImage none = QRCodeRenderer::tile(payload, 105, QRCodeRenderer::Badge(), 2);
    EXPECT_NE(missing, brand);
    // The stand-in disc is drawn in the palette's colours: neither the code's black
    // nor the badge's white at the centre.
    const QColor centre = missing.pixelColor(missing.width() / 2, missing.height() / 2);
    EXPECT_NE(centre, QColor(Qt::white));
    EXPECT_NE(centre, QColor(Qt::black));
    EXPECT_NE(missing, none);
    // The disc hides part of the code, which must still be readable.
    EXPECT_EQ(decoded(missing), QStringList{payload});
}
