#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "LoopbackMediaServer.h"
#include "Support/Await.h"
#include "YouTube/ManualDownloadsStore.h"

using namespace AudioFixtures;
using StateKind = ManualDownload::State::Kind;

namespace {

constexpr int kWaitMs = 60'000;

YouTubeVideo video(const QString &id, const QString &title, const QString &channel = {})
{
    return *YouTubeVideo::selection(YouTubeVideo::watchURL(id), id, title, channel);
}

bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMs);
}

QString downloads()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

StateKind kindOf(const ManualDownloadsStore &store, const YouTubeVideo &v)
{
    return store.item(v).value().state.kind;
}

QStringList ids(const ManualDownloadsStore &store)
{
    QStringList out;
    for (const ManualDownload &item : store.items())
        out.append(item.video.id);
    return out;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tool.isValid());
        // "Fail…" IDs fail; the others wait at their gate, then write the MP3.
        m_tool.setScenario(
            QStringLiteral(R"SH(case "$id" in Fail*) echo "ERROR: [youtube] $id: Video unavailable" >&2; exit 1;; esac
progress 50; gate
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
    }

    FakeTool m_tool;
};

} // namespace

TEST_F(StoreTest, DownloadRunsOnceAndEndsSavedInDownloads)
{
    ManualDownloadsStore store(m_tool.folder());
    const YouTubeVideo first =
        video(QStringLiteral("Aaaaaaaaaa1"), QStringLiteral("First Song"), QStringLiteral("Band"));
    const YouTubeVideo second = video(QStringLiteral("Bbbbbbbbbb2"), QStringLiteral("Second Song"));
    EXPECT_TRUE(store.items().isEmpty());

    store.download(first);
    store.download(first); // ignored while in flight
    EXPECT_EQ(ids(store), QStringList{first.id});
    EXPECT_EQ(kindOf(store, first), StateKind::preparing);
    EXPECT_TRUE(store.isDownloading(first.id));
    store.download(second);
    EXPECT_EQ(ids(store), (QStringList{second.id, first.id})) << "newest first";

    ASSERT_TRUE(waitUntil([&] { return m_tool.started(first.id); }));
    m_tool.openGate(first.id);
    ASSERT_TRUE(waitUntil([&] { return kindOf(store, first) == StateKind::saved; }));
    const ManualDownload saved = *store.item(first);
    EXPECT_EQ(saved.state.path, downloads() + QStringLiteral("/First Song.mp3"));
    EXPECT_TRUE(QFileInfo::exists(saved.state.path));
    EXPECT_FALSE(store.isDownloading(first.id));

    // The copy is there: asking again changes nothing.
    store.download(first);
    EXPECT_EQ(store.item(first)->state, saved.state);

    m_tool.openGate(second.id);
    ASSERT_TRUE(waitUntil([&] { return kindOf(store, second) == StateKind::saved; }));
    // Both held a slot at once, so either may have started first.
    QStringList runs = m_tool.runs();
    runs.sort();
    EXPECT_EQ(runs, (QStringList{first.id, second.id}));
}

TEST_F(StoreTest, FailureKeepsItsPlaceAndRetryRunsAgain)
{
    ManualDownloadsStore store(m_tool.folder());
    const YouTubeVideo failing = video(QStringLiteral("Failing0001"), QStringLiteral("Gone"));
    const YouTubeVideo other = video(QStringLiteral("Cccccccccc3"), QStringLiteral("Other"));
    store.download(failing);
    ASSERT_TRUE(waitUntil([&] { return kindOf(store, failing) == StateKind::failed; }));
    EXPECT_EQ(store.item(failing)->state.message, QStringLiteral("ERROR: [youtube] Failing0001: Video unavailable"));
    EXPECT_FALSE(store.isDownloading(failing.id));

    store.download(other);
    const YouTubeVideo renamed = video(failing.id, QStringLiteral("Gone (new title)"));
    store.download(renamed);
    EXPECT_EQ(ids(store), (QStringList{other.id, failing.id})) << "a retry stays where it stood";
    EXPECT_EQ(store.item(failing)->video.title, QStringLiteral("Gone (new title)"));
    EXPECT_EQ(kindOf(store, failing), StateKind::preparing);
    ASSERT_TRUE(waitUntil([&] { return kindOf(store, failing) == StateKind::failed; }));
    EXPECT_EQ(m_tool.runs().count(failing.id), 2);
    m_tool.openGate(other.id);
    ASSERT_TRUE(waitUntil([&] { return kindOf(store, other) == StateKind::saved; }));
}

TEST_F(StoreTest, ShowInFolderOnlyForSavedCopiesThatStillExist)
{
    ManualDownloadsStore store(m_tool.folder());
    QSignalSpy reveals(&store, &ManualDownloadsStore::revealFileRequested);
    const YouTubeVideo v = video(QStringLiteral("Dddddddddd4"), QStringLiteral("Keep"));
    store.download(v);
    store.showInFinder(*store.item(v)); // preparing: nothing
    EXPECT_EQ(reveals.size(), 0);
    m_tool.openGate(v.id);
    ASSERT_TRUE(waitUntil([&] { return kindOf(store, v) == StateKind::saved; }));

    store.showInFinder(*store.item(v));
    ASSERT_EQ(reveals.size(), 1);
    EXPECT_EQ(reveals.first().first().toString(), store.item(v)->state.path);

    ASSERT_TRUE(QFile::remove(store.item(v)->state.path));
    store.showInFinder(*store.item(v));
    EXPECT_EQ(reveals.size(), 1);
    EXPECT_EQ(store.item(v)->state, ManualDownload::State::failed(ManualDownloadsStore::kMovedOrDeletedMessage));

    // Downloading again restores the copy from the cache, without a new run.
    store.download(v);
    ASSERT_TRUE(waitUntil([&] { return kindOf(store, v) == StateKind::saved; }));
    EXPECT_TRUE(QFileInfo::exists(store.item(v)->state.path));
    EXPECT_EQ(m_tool.runs(), QStringList{v.id});
}

// The real yt-dlp and ffmpeg fetch a local file in place of the site's video; a
// console's engine asking for the same video shares the one run.
TEST(ManualDownloadEndToEnd, ManualDownloadSharesOneRunWithAConsoleAndEndsAsMP3)
{
    const QString id = QStringLiteral("Ab3_x-9QrZk");
    QTemporaryDir dir;
    const QString built = QStringLiteral(CRATEWISE_TEST_RESOURCES);
    const QString ytDLP = QFileInfo(built + QStringLiteral("/yt-dlp")).canonicalFilePath();
    ASSERT_FALSE(ytDLP.isEmpty());
    const QString media = dir.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(media));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", "-b:a", "64k",
                        media + u'/' + id + QStringLiteral(".m4a")}));
    LoopbackMediaServer server(media);
    ASSERT_TRUE(server.start());

    const QString resources = dir.filePath(QStringLiteral("resources"));
    ASSERT_TRUE(QDir().mkpath(resources));
    const QByteArray wrapper = QByteArray(R"SH(#!/bin/bash
here="$(cd "$(dirname "$0")" && pwd)"
args=()
for a in "$@"; do
  case "$a" in "https://www.youtube.com/watch?v="*) echo run >> "$here/runs"; a="@BASE@/${a#*v=}.m4a";; esac
  args+=("$a")
done
exec "@YTDLP@" "${args[@]}"
)SH")
                                   .replace("@BASE@", server.baseURL().toUtf8())
                                   .replace("@YTDLP@", QFile::encodeName(ytDLP));
    ASSERT_TRUE(writeFile(resources + QStringLiteral("/yt-dlp"), wrapper));
    QFile::setPermissions(resources + QStringLiteral("/yt-dlp"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *tool : {"ffmpeg-x86_64", "deno-x86_64"})
        ASSERT_TRUE(QFile::link(built + u'/' + QString::fromUtf8(tool), resources + u'/' + QString::fromUtf8(tool)));

    ManualDownloadsStore store(resources);
    YouTubeAudioEngine console(resources);
    const YouTubeVideo v = video(id, QStringLiteral("Night Drive"), QStringLiteral("The Band"));
    QueueCard request = v.queueCard();
    request.trackKey = QStringLiteral("https://youtu.be/") + id;
    request.title = QStringLiteral("Night Drive");
    auto consolePreparation = console.prepare(request, false);
    store.download(v);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return store.item(v)->state.kind == StateKind::saved || store.item(v)->state.kind == StateKind::failed; },
        120'000));
    ASSERT_EQ(store.item(v)->state.kind, StateKind::saved) << qPrintable(store.item(v)->state.message);
    const QString copy = store.item(v)->state.path;
    // The console's engine keeps a copy of its own, so either may be the first.
    EXPECT_TRUE(copy.startsWith(downloads() + QStringLiteral("/Night Drive"))) << qPrintable(copy);
    EXPECT_TRUE(copy.endsWith(QStringLiteral(".mp3"))) << qPrintable(copy);
    EXPECT_TRUE(AudioCache::isPlayableAudio(copy));
    const AudioResult<QString> prepared = await(std::move(consolePreparation));
    ASSERT_TRUE(prepared.ok()) << qPrintable(prepared.error().errorDescription());
    EXPECT_EQ(readFile(resources + QStringLiteral("/runs")), QByteArray("run\n")) << "one yt-dlp run for both";
}
