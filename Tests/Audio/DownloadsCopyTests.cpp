#include <gtest/gtest.h>

#include <sys/mount.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/DownloadsCopy.h"
#include "AudioFixtures.h"

using namespace AudioFixtures;

namespace {

const QString kVideoID = QStringLiteral("Ab3_x-9QrZk");

class DownloadsCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("cache/Song.mp3"));
        ASSERT_TRUE(writeFile(m_source, QByteArray(3000, 'a')));
        m_downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        ASSERT_TRUE(m_downloads.startsWith(QDir::homePath())) << "tests must run with a temporary home";
        ASSERT_TRUE(QDir().mkpath(m_downloads));
    }

    QString inDownloads(const QString &name) const { return m_downloads + u'/' + name; }

    static QString rememberedPath()
    {
        return QSettings().value(DownloadsCopy::settingsKey(kVideoID)).toStringList().value(0);
    }

    QStringList downloadsNames() const
    {
        return QDir(m_downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_dir;
    QString m_source;
    QString m_downloads;
};

} // namespace

TEST_F(DownloadsCopyTest, NamesOnCollision)
{
    struct Existing {
        QString name;
        QByteArray bytes; // empty: a folder
    };
    struct Case {
        const char *name;
        QList<Existing> existing;
        const char *expected; // nullptr: every name is taken
        bool written;
    };
    const QByteArray same(3000, 'a');
    const QByteArray sameSizeOtherBytes(3000, 'b');
    const QByteArray other(10, 'x');
    QList<Existing> allButLast{{QStringLiteral("Song.mp3"), other}};
    for (int n = 2; n < 99; ++n)
        allButLast.append({QStringLiteral("Song %1.mp3").arg(n), other});
    QList<Existing> all = allButLast;
    all.append({QStringLiteral("Song 99.mp3"), other});

    const Case cases[] = {
        {"free name", {}, "Song.mp3", true},
        {"another size under the name", {{QStringLiteral("Song.mp3"), other}}, "Song 2.mp3", true},
        {"the same file is already there", {{QStringLiteral("Song.mp3"), same}}, "Song.mp3", false},
        {"same size, other bytes", {{QStringLiteral("Song.mp3"), sameSizeOtherBytes}}, "Song 2.mp3", true},
        {"a folder under the name", {{QStringLiteral("Song.mp3"), {}}}, "Song 2.mp3", true},
        {"the same file further down",
         {{QStringLiteral("Song.mp3"), other},
          {QStringLiteral("Song 2.mp3"), other},
          {QStringLiteral("Song 3.mp3"), same}},
         "Song 3.mp3",
         false},
        {"only the last name is free", allButLast, "Song 99.mp3", true},
        {"all 99 names taken", all, nullptr, false},
    };
    for (const Case &c : cases) {
        QDir(m_downloads).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_downloads));
        for (const Existing &file : c.existing) {
            if (file.bytes.isEmpty())
                QDir().mkpath(inDownloads(file.name));
            else
                ASSERT_TRUE(writeFile(inDownloads(file.name), file.bytes));
        }
        const QStringList before = downloadsNames();
        const DownloadsCopy::Result result = DownloadsCopy::placeNew(m_source, m_downloads);
        if (!c.expected) {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(DownloadsCopy::failureMessage(result.error()),
                      QStringLiteral("Couldn't save to Downloads: ") + qt_error_string(EEXIST));
        } else {
            ASSERT_TRUE(result.ok()) << c.name;
            EXPECT_EQ(result.value(), inDownloads(QString::fromUtf8(c.expected))) << c.name;
            EXPECT_EQ(readFile(result.value()), same) << c.name;
        }
        EXPECT_EQ(downloadsNames().size(), before.size() + (c.written ? 1 : 0)) << c.name << ": no stray files";
        EXPECT_EQ(hiddenFiles(QFileInfo(m_source).absolutePath()), QStringList()) << c.name;
    }
}

TEST_F(DownloadsCopyTest, RememberedCopyIsReusedWhileItIsAFileInDownloads)
{
    const DownloadsCopy::CopyResult placed = DownloadsCopy::place(m_source, kVideoID);
    ASSERT_TRUE(placed.ok());
    const DownloadsCopy::Result first = placed->path;
    EXPECT_EQ(first.value(), inDownloads(QStringLiteral("Song.mp3")));
    EXPECT_EQ(rememberedPath(), first.value());
    EXPECT_EQ(DownloadsCopy::settingsKey(kVideoID), QStringLiteral("Cratewise.downloadsCopy.Ab3_x-9QrZk"));

    // Even a changed source is not copied again while the copy is there.
    ASSERT_TRUE(writeFile(m_source, QByteArray(5000, 'c')));
    EXPECT_EQ(DownloadsCopy::place(m_source, kVideoID)->path, first.value());
    EXPECT_EQ(downloadsNames(), QStringList{QStringLiteral("Song.mp3")});

    struct Case {
        const char *name;
        std::function<QString()> remember; // gives the remembered path
        const char *expected;
    };
    const Case cases[] = {
        {"deleted by the user",
         [&] {
             QFile::remove(first.value());
             return first.value();
         },
         "Song.mp3"},
        {"a file outside Downloads",
         [&] {
             writeFile(m_dir.filePath(QStringLiteral("elsewhere.mp3")), "x");
             return m_dir.filePath(QStringLiteral("elsewhere.mp3"));
         },
         "Song.mp3"},
        {"a folder in Downloads",
         [&] {
             QDir().mkpath(inDownloads(QStringLiteral("Dir.mp3")));
             return inDownloads(QStringLiteral("Dir.mp3"));
         },
         "Song.mp3"},
        {"a link in Downloads",
         [&] {
             QFile::link(m_source, inDownloads(QStringLiteral("Link.mp3")));
             return inDownloads(QStringLiteral("Link.mp3"));
         },
         "Song.mp3"},
    };
    for (const Case &c : cases) {
        QDir(m_downloads).removeRecursively();
        QDir().mkpath(m_downloads);
        QSettings().setValue(DownloadsCopy::settingsKey(kVideoID), c.remember());
        const DownloadsCopy::CopyResult copy = DownloadsCopy::place(m_source, kVideoID);
        ASSERT_TRUE(copy.ok()) << c.name;
        EXPECT_EQ(copy->path, inDownloads(QString::fromUtf8(c.expected))) << c.name;
        EXPECT_EQ(rememberedPath(), copy->path) << c.name;
    }
}

// The file under a remembered copy's name counts as the copy only while it is
// the file placed, or else has the source's bytes: after the DJ deleted the
// copy, a file that took its name (another video's copy of the same title, or
// anything) is never handed out as this video's audio. place() is what a new
// engine asks after a relaunch, with the remembered map in the settings.
TEST_F(DownloadsCopyTest, RememberedCopyIsUsedOnlyWhileItIsTheVideosAudio)
{
    const QByteArray audio(3000, 'a');
    const QByteArray otherSong(3000, 'b');
    struct Case {
        const char *name;
        std::function<void(const QString &copy)> change; // what happens to the copy placed
        const char *expected;
        QByteArray leftUnderTheName; // Song.mp3 afterwards
    };
    const Case cases[] = {
        {"untouched", [](const QString &) {}, "Song.mp3", audio},
        {"another song of the same size took the name, later",
         [&](const QString &copy) {
             QFile::remove(copy);
             writeFile(copy, otherSong);
             setModified(copy, 60);
         },
         "Song 2.mp3", otherSong},
        {"another song of another size took the name",
         [&](const QString &copy) {
             QFile::remove(copy);
             writeFile(copy, QByteArray(2000, 'b'));
         },
         "Song 2.mp3", QByteArray(2000, 'b')},
        {"rewritten in place later",
         [&](const QString &copy) {
             QFile file(copy);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(otherSong);
             file.close();
             setModified(copy, 60);
         },
         "Song 2.mp3", otherSong},
        {"deleted and put back by the DJ",
         [&](const QString &copy) {
             QFile::remove(copy);
             writeFile(copy, audio);
             setModified(copy, 60);
         },
         "Song.mp3", audio},
        {"remembered without an identity, still the video's audio",
         [&](const QString &copy) { QSettings().setValue(DownloadsCopy::settingsKey(kVideoID), copy); }, "Song.mp3",
         audio},
        {"remembered without an identity, another song under the name",
         [&](const QString &copy) {
             QSettings().setValue(DownloadsCopy::settingsKey(kVideoID), copy);
             QFile::remove(copy);
             writeFile(copy, otherSong);
         },
         "Song 2.mp3", otherSong},
        {"an identity that does not read, another song under the name",
         [&](const QString &copy) {
             QSettings().setValue(DownloadsCopy::settingsKey(kVideoID), QStringList{copy, QStringLiteral("1:2:x:4")});
             QFile::remove(copy);
             writeFile(copy, otherSong);
         },
         "Song 2.mp3", otherSong},
    };
    for (const Case &c : cases) {
        QDir(m_downloads).removeRecursively();
        QDir().mkpath(m_downloads);
        QSettings().remove(DownloadsCopy::settingsKey(kVideoID));
        const DownloadsCopy::CopyResult first = DownloadsCopy::place(m_source, kVideoID);
        ASSERT_TRUE(first.ok()) << c.name;
        ASSERT_EQ(first->path, inDownloads(QStringLiteral("Song.mp3"))) << c.name;
        EXPECT_TRUE(DownloadsCopy::isIntact(first.value())) << c.name;
        c.change(first->path);

        const DownloadsCopy::CopyResult copy = DownloadsCopy::place(m_source, kVideoID);
        ASSERT_TRUE(copy.ok()) << c.name;
        EXPECT_EQ(copy->path, inDownloads(QString::fromUtf8(c.expected))) << c.name;
        EXPECT_EQ(readFile(copy->path), audio) << c.name;
        EXPECT_EQ(readFile(inDownloads(QStringLiteral("Song.mp3"))), c.leftUnderTheName) << c.name;
        EXPECT_TRUE(DownloadsCopy::isIntact(copy.value())) << c.name;
        EXPECT_EQ(DownloadsCopy::isIntact(first.value()), copy.value() == first.value()) << c.name;
        // What is remembered now is found again as it is, with no copy made.
        const QStringList before = downloadsNames();
        EXPECT_EQ(DownloadsCopy::place(m_source, kVideoID)->path, copy->path) << c.name;
        EXPECT_EQ(downloadsNames(), before) << c.name;
    }
}

// The DJ's software writes tags into a copy, in place or as a new file renamed
// over it: the file still holds the video's audio, and is the copy a later
// launch finds. Another song, or the song cut short, is not, however it got there.
TEST_F(DownloadsCopyTest, ACopyWithNewTagsIsStillTheVideosAudio)
{
    const QString song = m_dir.filePath(QStringLiteral("cache/Tone.mp3"));
    const QString otherSong = m_dir.filePath(QStringLiteral("cache/Other.mp3"));
    ASSERT_TRUE(makeTone(song, 2.0));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=660:duration=2", otherSong}));
    const QByteArray audio = readFile(song);
    const QByteArray tagged = withTags(song, QStringLiteral("Night Song"));
    ASSERT_FALSE(tagged.isEmpty());
    ASSERT_NE(tagged.size(), audio.size());
    // An APEv2 tag, footer only, with one item, and an ID3v1 tag after it.
    QByteArray ape = QByteArray::fromHex("0500000000000000") + "Title" + '\0' + "Night";
    const QByteArray apeFooter = "APETAGEX" + QByteArray::fromHex("d0070000") + QByteArray(1, char(ape.size() + 32))
                                 + QByteArray::fromHex("0000000100000000000000") + QByteArray(8, '\0');
    const QByteArray id3v1 = "TAG" + QByteArray(125, ' ');

    struct Case {
        const char *name;
        QByteArray bytes;
        bool asNewFile;
        bool holds;
    };
    const Case cases[] = {
        {"tags written in place", tagged, false, true},
        {"tags written through a new file", tagged, true, true},
        {"APEv2 and ID3v1 tags added at the end", audio + ape + apeFooter + id3v1, false, true},
        {"another song written in place", readFile(otherSong), false, false},
        {"another song through a new file", readFile(otherSong), true, false},
        {"the song cut short", tagged.chopped(2000), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_downloads).removeRecursively();
        QDir().mkpath(m_downloads);
        QSettings().remove(DownloadsCopy::settingsKey(kVideoID));
        const DownloadsCopy::CopyResult placed = DownloadsCopy::place(song, kVideoID);
        ASSERT_TRUE(placed.ok());
        ASSERT_TRUE(rewrite(placed->path, c.bytes, c.asNewFile));
        const std::optional<DownloadsCopy::Identity> now = DownloadsCopy::Identity::of(placed->path);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->inode == placed->identity.inode, !c.asNewFile);
        EXPECT_FALSE(DownloadsCopy::isIntact(placed.value()));
        EXPECT_EQ(DownloadsCopy::holdsAudio(placed->path, *now, song), c.holds);

        // A later launch: the tagged copy is the copy, with no second one beside it.
        const DownloadsCopy::CopyResult found = DownloadsCopy::place(song, kVideoID);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(found->path, inDownloads(c.holds ? QStringLiteral("Tone.mp3") : QStringLiteral("Tone 2.mp3")));
        EXPECT_EQ(readFile(inDownloads(QStringLiteral("Tone.mp3"))), c.bytes) << "the DJ's file was touched";
        EXPECT_TRUE(DownloadsCopy::isIntact(found.value()));
    }
}

// At a sign-out: every remembered copy goes from the settings (their names are
// guests' song titles); the files and other settings stay.
TEST_F(DownloadsCopyTest, ForgetAllForgetsEveryCopyAndKeepsTheFiles)
{
    const QString other = QStringLiteral("Zz9_y-8PqYj");
    ASSERT_TRUE(DownloadsCopy::place(m_source, kVideoID).ok());
    ASSERT_TRUE(DownloadsCopy::place(m_source, other, QStringLiteral("Other")).ok());
    QSettings().setValue(QStringLiteral("unrelated"), 1);

    DownloadsCopy::forgetAll();

    QSettings settings;
    for (const QString &key : settings.allKeys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("Cratewise.downloadsCopy"))) << key.toStdString();
    EXPECT_EQ(settings.value(QStringLiteral("unrelated")).toInt(), 1);
    EXPECT_EQ(downloadsNames(), (QStringList{QStringLiteral("Other.mp3"), QStringLiteral("Song.mp3")}));
}

TEST_F(DownloadsCopyTest, DownloadsFolderThatIsAFileFails)
{
    QDir(m_downloads).removeRecursively();
    ASSERT_TRUE(writeFile(m_downloads, "not a folder"));
    const DownloadsCopy::CopyResult copy = DownloadsCopy::place(m_source, kVideoID);
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(DownloadsCopy::failureMessage(copy.error()),
              QStringLiteral("Couldn't save to Downloads: ") + qt_error_string(ENOTDIR));
    EXPECT_EQ(hiddenFiles(QFileInfo(m_source).absolutePath()), QStringList());
}

// The temporary file is written in Downloads itself: a copy that fails once it
// exists (a Downloads disk that fills) leaves no partial file anywhere, and a
// full cache disk does not stop a copy to a disk with room. Needs a small
// tmpfs of our own, so root.
TEST_F(DownloadsCopyTest, CopyFailingAfterItsTemporaryFileExistsLeavesNothing)
{
    struct Case {
        const char *name;
        bool fullCache; // else a Downloads disk too small for the file
        bool copied;
    };
    const Case cases[] = {
        {"Downloads disk fills during the copy", false, false},
        {"the cache disk is full, Downloads has room", true, true},
    };
    const QByteArray song(1 << 20, 's');
    for (const Case &c : cases) {
        const QString cacheFolder = m_dir.filePath(QStringLiteral("small-cache"));
        QDir(m_downloads).removeRecursively();
        QDir().mkpath(m_downloads);
        QDir().mkpath(cacheFolder);
        const QString mounted = c.fullCache ? cacheFolder : m_downloads;
        const QByteArray size = c.fullCache ? "size=2m" : "size=256k";
        if (::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", 0, size.constData()) != 0)
            GTEST_SKIP() << "needs to mount a small tmpfs (root)";
        const QString source = cacheFolder + QStringLiteral("/Song.mp3");
        ASSERT_TRUE(writeFile(source, song)) << c.name;
        if (c.fullCache) {
            QFile filler(cacheFolder + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
            }
        }

        const DownloadsCopy::Result copy = DownloadsCopy::placeNew(source, m_downloads);
        if (c.copied) {
            ASSERT_TRUE(copy.ok()) << c.name << ": " << qPrintable(copy.error().description);
            EXPECT_EQ(readFile(copy.value()), song) << c.name;
        } else {
            ASSERT_FALSE(copy.ok()) << c.name;
            EXPECT_EQ(DownloadsCopy::failureMessage(copy.error()),
                      QStringLiteral("Couldn't save to Downloads: ") + qt_error_string(ENOSPC))
                << c.name;
            EXPECT_EQ(downloadsNames(), QStringList()) << c.name << ": no partial file";
        }
        EXPECT_EQ(hiddenFiles(m_downloads), QStringList()) << c.name;
        EXPECT_EQ(hiddenFiles(cacheFolder), QStringList()) << c.name;
        ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
        QDir(cacheFolder).removeRecursively();
    }
}

// A copy cut short (its process crashed or was killed) leaves its hidden file
// in Downloads; the sweep at the next start removes it, while the hidden file
// of a copy another live process is writing stays, as does everything else.
TEST_F(DownloadsCopyTest, StartUpSweepRemovesOnlyPartialsNoLiveProcessHolds)
{
    const QString dead = inDownloads(QStringLiteral(".0D2F6C34-6E1B-4C39-9A8F-2B1E5D7C9A01.cratewise-partial"));
    const QString live = inDownloads(QStringLiteral(".7C1A9E52-3B4D-4F60-8A2C-9D0E1F2A3B4C.cratewise-partial"));
    ASSERT_TRUE(writeFile(inDownloads(QStringLiteral("Song.mp3")), "song"));
    ASSERT_TRUE(writeFile(inDownloads(QStringLiteral(".notes")), "notes"));
    // Each held as a copy holds it: a process writing the file with its lock taken.
    auto hold = [](QProcess &holder, const QString &path) {
        holder.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\"; flock -x 9; echo held; exec sleep 60"), path});
        return holder.waitForReadyRead(30'000) && holder.readAll().trimmed() == "held";
    };
    QProcess deadHolder;
    QProcess liveHolder;
    ASSERT_TRUE(hold(deadHolder, dead));
    ASSERT_TRUE(hold(liveHolder, live));
    deadHolder.kill();
    ASSERT_TRUE(deadHolder.waitForFinished(30'000));

    AudioDownloadCoordinator coordinator;
    coordinator.sweepLeftovers().waitForFinished();

    const QStringList names = downloadsNames();
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()),
              (QSet<QString>{QFileInfo(live).fileName(), QStringLiteral(".notes"), QStringLiteral("Song.mp3")}));
    liveHolder.kill();
    liveHolder.waitForFinished(30'000);
}
