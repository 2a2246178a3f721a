/*
 * Runs the whole path from a card to an MP3 in Downloads with the tools that the build links, and
 * without the video site. The fixture encodes a short tone, serves it from a loopback server and
 * fills a resource folder in which yt-dlp is a shell wrapper. The wrapper saves its arguments and
 * environment, swaps the watch address for the local one and hands over to the real tool. The
 * tests point an engine at that folder, then check the files and the exact command line, or the
 * error when the server has no such media.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Audio/AudioCache.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Audio/YtDlpVersion.h"
#include "AudioFixtures.h"
#include "LoopbackMediaServer.h"
#include "Support/Await.h"

using namespace AudioFixtures;

namespace {

// Mixes cases, digits, an underscore and a hyphen, all of which must come through the address, the
// tool's arguments and the file names unchanged.
const QString kID = QStringLiteral("Ab3_x-9QrZk");

// yt-dlp as the build links it, behind a wrapper that records what it was
// given and sends it to the loopback server instead of the video site.
constexpr char kWrapper[] = R"SH(#!/bin/bash
here="$(cd "$(dirname "$0")" && pwd)"
if [ "$1" != "--version" ]; then
  printf '%s\0' "$@" > "$here/args"
  printf '%s\0' "DENO_DIR=$DENO_DIR" "XDG_CACHE_HOME=$XDG_CACHE_HOME" "PATH=$PATH" > "$here/env"
fi
args=()
for a in "$@"; do
  case "$a" in "https://www.youtube.com/watch?v="*) a="@BASE@/${a#*v=}.m4a";; esac
  args+=("$a")
done
exec "@YTDLP@" "${args[@]}"
)SH";

// Reads back what the wrapper's printf wrote. Each item ends with a NUL, so "a", NUL, "b", NUL
// splits into "a", "b" and an empty rest, and that rest is dropped. An empty argument in the
// middle is kept, which a split at line ends or spaces could not promise.
QStringList nulSeparated(const QByteArray &bytes)
{
    QStringList items;
    for (const QByteArray &item : bytes.split('\0'))
        items.append(QString::fromUtf8(item));
    if (!items.isEmpty())
        items.removeLast();
    return items;
}

class EndToEndTest : public ::testing::Test {
protected:
    // The order matters: the tone must exist before it is served, and the server must be up before
    // the wrapper is written, because the server's address goes into the script.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString built = QStringLiteral(CRATEWISE_TEST_RESOURCES);
        // Follows links to the real program, which the wrapper then starts by its full path. The
        // result is empty when the file does not exist, and the next check stops the setup then.
        m_ytDLP = QFileInfo(built + QStringLiteral("/yt-dlp")).canonicalFilePath();
        ASSERT_FALSE(m_ytDLP.isEmpty()) << "the build links yt-dlp into " << qPrintable(built);

        m_media = m_dir.filePath(QStringLiteral("media"));
        ASSERT_TRUE(QDir().mkpath(m_media));
        // Named after the video ID because the wrapper turns a watch address into "<id>.m4a" on
        // the server. It is AAC, so getting an MP3 takes a real conversion.
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", "-b:a", "64k",
                            m_media + u'/' + kID + QStringLiteral(".m4a")}));
        m_server = std::make_unique<LoopbackMediaServer>(m_media);
        ASSERT_TRUE(m_server->start());

        m_resources = m_dir.filePath(QStringLiteral("resources"));
        ASSERT_TRUE(QDir().mkpath(m_resources));
        const QByteArray wrapper = QByteArray(kWrapper)
                                       .replace("@BASE@", m_server->baseURL().toUtf8())
                                       .replace("@YTDLP@", QFile::encodeName(m_ytDLP));
        ASSERT_TRUE(writeFile(m_resources + QStringLiteral("/yt-dlp"), wrapper));
        // The engine starts this script as a program, so it needs the execute permission.
        QFile::setPermissions(m_resources + QStringLiteral("/yt-dlp"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // These two are plain links with no wrapper, as only the call of yt-dlp is recorded.
        for (const char *tool : {"ffmpeg-x86_64", "deno-x86_64"}) {
            ASSERT_TRUE(
                QFile::link(built + u'/' + QString::fromUtf8(tool), m_resources + u'/' + QString::fromUtf8(tool)));
        }
    }

    // Asks the real tool, not the wrapper. Output that cannot be parsed gives a default version,
    // and the expected options then follow from that.
    YtDlpVersion systemVersion() const
    {
        QProcess process;
        process.start(m_ytDLP, {QStringLiteral("--version")});
        process.waitForFinished(60'000);
        return YtDlpVersion::parse(QString::fromUtf8(process.readAllStandardOutput())).value_or(YtDlpVersion{});
    }

    // Declared first and so destroyed last: the server that reads from this folder is gone before
    // the folder is removed.
    QTemporaryDir m_dir;
    QString m_ytDLP;
    QString m_media;
    QString m_resources;
    std::unique_ptr<LoopbackMediaServer> m_server;
};

} // namespace

TEST_F(EndToEndTest, RequestBecomesAPlayableMP3CopiedUnderItsTitle)
{
    YouTubeAudioEngine engine(m_resources);
    ASSERT_TRUE(engine.hasInstallation());
    // The extra list parameter must not reach the tool. The last argument expected below is the
    // plain watch address with the ID alone.
    const QueueCard card =
        AudioFixtures::card(QStringLiteral("https://www.youtube.com/watch?v=") + kID + QStringLiteral("&list=x"),
                            QStringLiteral("Night Song"));
    const AudioResult<QString> prepared = await(engine.prepare(card, true));
    ASSERT_TRUE(prepared.ok()) << qPrintable(prepared.error().errorDescription());

    const QString root = *AudioCache::cacheRoot();
    const QString folder = root + u'/' + kID;
    // The cached file keeps the tool's name (the media's own title); the card's names the copy.
    EXPECT_EQ(prepared.value(), folder + u'/' + kID + QStringLiteral(".mp3"));
    EXPECT_TRUE(AudioCache::isPlayableAudio(prepared.value()));
    const QString copy =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/Night Song.mp3");
    // Awaiting this lets the copy finish before the two files are compared.
    EXPECT_EQ(await(engine.downloadsCopyURL(card)), copy);
    EXPECT_EQ(readFile(copy), readFile(prepared.value()));
    // Hidden entries are listed too, since the staging folder's name starts with a dot and would
    // otherwise be overlooked.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{kID + QStringLiteral(".mp3")})
        << "no capture files, intermediate audio or partial copies left";

    // Two of the options depend on the yt-dlp version, so the expected list is built for the
    // version in use and not written down as one fixed list.
    const YtDlpVersion version = systemVersion();
    QStringList expected{"--ignore-config", "--no-playlist", "--match-filters", "!is_live & !is_upcoming",
                         "--no-warnings",   "--newline",     "--progress"};
    // Added at this point and not at the end because the lists are compared item by item, order
    // included.
    if (version.supportsProgressDelta())
        expected << "--progress-delta"
                 << "0.15";
    expected << "--progress-template"
             << "download:CRATEWISE_PROGRESS:%(progress._percent_str)s"
             << "--no-mtime"
             << "--force-overwrites"
             << "--retries"
             << "3"
             << "--fragment-retries"
             << "3"
             << "--socket-timeout"
             << "20"
             << "--format"
             << "bestaudio/best"
             << "--extract-audio"
             << "--audio-format"
             << "mp3"
             << "--audio-quality"
             << "0"
             << "--embed-metadata"
             << "--windows-filenames"
             << "--ffmpeg-location" << m_resources + QStringLiteral("/ffmpeg-x86_64");
    if (version.supportsJsRuntimes())
        expected << "--js-runtimes" << QStringLiteral("deno:") + m_resources + QStringLiteral("/deno-x86_64");
    // The tool works in a hidden staging folder of the video's folder, gone by now.
    const QStringList given = nulSeparated(readFile(m_resources + QStringLiteral("/args")));
    // The staging folder's full name cannot be known beforehand, so it is taken from the recorded
    // call and only its beginning and end are checked. Without "--paths", indexOf gives -1, this
    // reads argument 0, and the "home:" check fails.
    const QString home = given.value(given.indexOf(QStringLiteral("--paths")) + 1);
    EXPECT_TRUE(home.startsWith(QStringLiteral("home:") + folder + QStringLiteral("/."))) << qPrintable(home);
    EXPECT_TRUE(home.endsWith(QStringLiteral(".staging"))) << qPrintable(home);
    // The tool's cache belongs to the shared cache root, while its working folder lies inside the
    // folder of this one video.
    expected << "--cache-dir" << root + QStringLiteral("/yt-dlp") << "--paths" << home << "--output"
             << "%(title).180B.%(ext)s"
             << "--print"
             << "after_move:CRATEWISE_OUTPUT:%(filepath)s" << QStringLiteral("https://www.youtube.com/watch?v=") + kID;
    EXPECT_EQ(given, expected);
    // Deno and other programs that follow XDG keep their caches below the same root, and PATH is a
    // fixed list of system folders, not the user's own.
    EXPECT_EQ(nulSeparated(readFile(m_resources + QStringLiteral("/env"))),
              (QStringList{QStringLiteral("DENO_DIR=") + root + QStringLiteral("/Runtime/Deno"),
                           QStringLiteral("XDG_CACHE_HOME=") + root + QStringLiteral("/Runtime"),
                           QStringLiteral("PATH=/usr/bin:/bin:/usr/sbin:/sbin")}));
}

// Nothing was encoded for this ID, so the loopback server answers 404 and yt-dlp itself fails.
TEST_F(EndToEndTest, MissingMediaGivesTheToolsOwnError)
{
    YouTubeAudioEngine engine(m_resources);
    const QueueCard card = AudioFixtures::card(QStringLiteral("Zz9_y-8PqRs"));
    const AudioResult<QString> prepared = await(engine.prepare(card, true));
    ASSERT_FALSE(prepared.ok());
    const QString message = prepared.error().errorDescription();
    // Only the parts that matter are compared, because the rest of the sentence is yt-dlp's own
    // wording.
    EXPECT_TRUE(message.startsWith(QStringLiteral("ERROR:"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("HTTP Error 404"))) << qPrintable(message);
    EXPECT_EQ(engine.preparationStatus(card), AudioPreparationStatus::failed(message));
    // The staging folder of the failed run has to be gone as well.
    EXPECT_EQ(hiddenFiles(*AudioCache::videoFolder(QStringLiteral("Zz9_y-8PqRs"))), QStringList());
}
