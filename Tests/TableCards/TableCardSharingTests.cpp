/*
 * Checks the path from a card widget to a shared picture: a card is rendered, written as a JPEG
 * into a per-user runtime folder, and read back by a real QR decoder. The tests that export hold a
 * ScopedRuntimeFolder from their first line, because the export folder is derived from
 * XDG_RUNTIME_DIR and must land in a throwaway place. The failure test follows the same path with
 * the folder blocked, up to the share button that reports the result.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

#include "Support/Await.h"
#include "TableCards/GuestLink.h"
#include "TableCards/TableCardShareButton.h"
#include "TableCards/TableCardSharing.h"
#include "TableCards/TableCardView.h"
#include "TableCardsSupport.h"

namespace {

using namespace TableCardsTesting;

const QUrl kBase(QStringLiteral("http://127.0.0.1:8080"));

TEST(TableCardSharing, JPEGIsFullSizeAndItsCodeReadsTheGuestURL)
{
    ScopedRuntimeFolder runtime;
    struct Case {
        QrMode mode;
        const char *code;
        const char *fileName;
    };
    // The last of the links asked for with a count of 3 is table 3 in the per-table case and the
    // booth in the other. The second code holds an accented letter in UTF-8, a slash and a
    // question mark, which would change the URL's meaning if they went into it unescaped.
    const Case cases[] = {
        {QrMode::perTable, "K7Q2", "Cratewise QR - Table 3.jpg"},
        {QrMode::single, "caf\xC3\xA9/?", "Cratewise QR - DJ Booth.jpg"},
    };
    for (const Case &c : cases) {
        const QList<GuestLink> links = GuestLink::forEvent(kBase, QString::fromUtf8(c.code), c.mode, 3);
        const GuestLink &link = links.last();
        TableCardView card(QStringLiteral("Spring Gala"), link.label, link.url, QStringLiteral("nova"));
        const std::optional<QString> path = await(TableCardSharing::exportJPEG(card));
        ASSERT_TRUE(path.has_value()) << c.code;
        EXPECT_EQ(QFileInfo(*path).fileName(), QString::fromUtf8(c.fileName));
        EXPECT_EQ(QFileInfo(*path).absolutePath(), TableCardSharing::folder());
        QImageReader reader(*path);
        EXPECT_EQ(reader.format(), QByteArray("jpeg")) << c.code;
        // Three times the card's 220 by 278.
        EXPECT_EQ(reader.size(), QSize(660, 834)) << c.code;
        EXPECT_EQ(decodedQRCodes({*path}), QStringList{link.text()}) << c.code;
    }
}

TEST(TableCardSharing, ExportsGoIntoAPrivateFolderAndReplaceEarlierOnes)
{
    ScopedRuntimeFolder runtime;
    const QString folder = TableCardSharing::folder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(runtime.path()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Table 3 of another event later takes the same file.
    const QString first = QStringLiteral("http://127.0.0.1:3000/j/FIRST/3");
    const QString second = QStringLiteral("http://127.0.0.1:3000/j/SECOND/3");
    TableCardView a(QStringLiteral("First"), QStringLiteral("Table 3"), QUrl(first));
    TableCardView b(QStringLiteral("Second"), QStringLiteral("Table 3"), QUrl(second));
    const std::optional<QString> pathA = await(TableCardSharing::exportJPEG(a));
    const std::optional<QString> pathB = await(TableCardSharing::exportJPEG(b));
    ASSERT_TRUE(pathA && pathB);
    EXPECT_EQ(*pathA, *pathB);
    EXPECT_EQ(decodedQRCodes({*pathB}), QStringList{second});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Cratewise QR - Table 3.jpg")})
        << "no temporary files are left behind";
}

TEST(TableCardSharing, AFailedWriteOffersNothing)
{
    ScopedRuntimeFolder runtime;
    // The export folder's name is taken by a file the app did not make.
    const QString blocked = TableCardSharing::folder();
    // The folder() call above has already created the folder, so it must go before a file can take
    // its name.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    {
        // The inner scope closes the file before folder() is asked again.
        QFile squatter(blocked);
        ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(TableCardSharing::folder().isEmpty());

    TableCardView card(QStringLiteral("Spring Gala"), QStringLiteral("Table 1"),
                       QUrl(QStringLiteral("http://127.0.0.1:3000/j/K7Q2/1")));
    EXPECT_FALSE(await(TableCardSharing::exportJPEG(card)).has_value());

    auto *button = card.findChild<TableCardShareButton *>();
    if (!button)
        button = new TableCardShareButton(&card);
    QSignalSpy exported(button, &TableCardShareButton::exported);
    QTest::mouseClick(button, Qt::LeftButton);
    // The signal may arrive during the click, and wait() sees just the emissions that come after
    // it starts, so the count is looked at first.
    ASSERT_TRUE(exported.count() > 0 || exported.wait(10000));
    // A failed export still emits the signal, with an empty path, and leaves the button without a
    // menu.
    EXPECT_TRUE(exported.first().first().toString().isEmpty());
    EXPECT_EQ(button->menu(), nullptr);

    // A destination that cannot be written is refused as well.
    EXPECT_FALSE(TableCardSharing::writeJPEG(TableCardSharing::render(card),
                                             runtime.path() + QStringLiteral("/missing/folder/x.jpg")));
}

TEST(TableCardSharing, RenderIsTheCardOnWhiteAtThreeTimes)
{
    TableCardView card(QStringLiteral("Spring Gala"), QStringLiteral("Table 1"),
                       QUrl(QStringLiteral("http://127.0.0.1:3000/j/K7Q2/1")));
    const QImage image = TableCardSharing::render(card);
    EXPECT_EQ(image.size(), QSize(660, 834));
    EXPECT_FALSE(image.hasAlphaChannel());
    // Outside the rounded corner the card leaves white.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    // The last pixel of a 660 by 834 image, in the corner opposite the first.
    EXPECT_EQ(image.pixelColor(659, 833), QColor(Qt::white));
}

} // namespace
