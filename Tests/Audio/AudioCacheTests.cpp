#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <QCoroTask>

#include "Audio/AudioCache.h"
#include "Audio/AudioEngineInstallation.h"
#include "Audio/MediaProbe.h"
#include "Audio/YtDlpVersion.h"
#include "AudioFixtures.h"

using namespace AudioFixtures;

namespace {

// Media made once per test process by the real ffmpeg.
class AudioCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_tone = path(QStringLiteral("media/tone.mp3"));
        ASSERT_TRUE(makeTone(m_tone, 1.0));
        // A tone well under 1024 bytes, to pad to the size limit.
        m_tiny = path(QStringLiteral("media/tiny.mp3"));
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-ar", "8000", "-ac", "1", "-b:a",
                            "8k", "-write_xing", "0", "-id3v2_version", "0", m_tiny}));
        ASSERT_LT(QFileInfo(m_tiny).size(), 1000);
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    QByteArray tone() const { return readFile(m_tone); }
    QByteArray tinyPaddedTo(qsizetype size) const
    {
        QByteArray bytes = readFile(m_tiny);
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        return bytes;
    }

    QTemporaryDir m_dir;
    QString m_tone;
    QString m_tiny;
};

QByteArray garbage(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(42);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

TEST_F(AudioCacheTest, ReadinessProbe)
{
    // A tag larger than what remains of the file: no audio frame survives the cut.
    const QString tagged = path(QStringLiteral("media/tagged.mp3"));
    ASSERT_TRUE(ffmpeg({"-i", m_tone, "-c", "copy", "-metadata", "comment=" + QString(6000, u'x'), tagged}));

    // Without a header that states its length (no Xing frame), a cut file
    // claims nothing it could fall short of.
    const QString unstated = path(QStringLiteral("media/unstated.mp3"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-write_xing", "0", unstated}));
    const QString whole = path(QStringLiteral("media/whole.mp3"));
    ASSERT_TRUE(writeFile(whole, tone()));
    const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\n" + QFile::encodeName(whole)
                                + "\n#EXT-X-ENDLIST\n" + QByteArray(1200, '#').replace(40, 1, "\n");

    using Verdict = MediaProbe::Verdict;
    struct Case {
        const char *name;
        QByteArray bytes; // written to the file unless `make` makes it
        std::function<void(const QString &)> make;
        Verdict verdict;
    };
    const Case cases[] = {
        {"a whole tone", tone(), {}, Verdict::Playable},
        {"1025 bytes of audio", tinyPaddedTo(1025), {}, Verdict::Playable},
        {"1024 bytes of audio", tinyPaddedTo(1024), {}, Verdict::Unplayable},
        {"truncated inside its tag", readFile(tagged).left(3000), {}, Verdict::Unplayable},
        {"cut in the middle of its audio", tone().left(tone().size() / 2), {}, Verdict::Incomplete},
        {"a frame short, as padding may leave it", tone().left(tone().size() - 400), {}, Verdict::Playable},
        {"cut, but stating no length", readFile(unstated).left(readFile(unstated).size() / 2), {}, Verdict::Playable},
        {"a playlist naming a whole tone", playlist, {}, Verdict::Unplayable},
        {"garbage", garbage(8192), {}, Verdict::Unplayable},
        {"empty", QByteArray(), {}, Verdict::Unplayable},
        {"a directory named .mp3", {}, [](const QString &p) { QDir().mkpath(p); }, Verdict::Unplayable},
        {"a link to a good file", {}, [this](const QString &p) { QFile::link(m_tone, p); }, Verdict::Unplayable},
        {"missing", {}, [](const QString &) {}, Verdict::Unplayable},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString file = path(QStringLiteral("probe/%1.mp3").arg(++n));
        QDir().mkpath(path(QStringLiteral("probe")));
        if (c.make)
            c.make(file);
        else
            ASSERT_TRUE(writeFile(file, c.bytes));
        EXPECT_EQ(AudioCache::checkAudio(file), c.verdict) << c.name;
        EXPECT_EQ(AudioCache::isPlayableAudio(file), c.verdict == Verdict::Playable) << c.name;
    }
}

// A playlist named .mp3 whose segment is a FIFO once held a probe in open()
// for good; a few of them filled Qt's global pool, which painting waits on.
TEST_F(AudioCacheTest, PlaylistsAndFIFOsAreRefusedAtOnceAndLeaveTheGlobalPoolFree)
{
    QStringList fifos;
    // Should a probe wait on a FIFO, the test still ends: opening the other end
    // lets a waiting open() return, and closing it gives that reader its end.
    const auto releaseUntil = [&fifos](const std::function<bool()> &done) {
        for (int round = 0; round < 500 && !done(); ++round) {
            for (const QString &fifo : std::as_const(fifos)) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            QTest::qWait(20);
        }
    };

    const int folders = std::max(8, QThreadPool::globalInstance()->maxThreadCount() + 1);
    QStringList videoIDs;
    QStringList playlists;
    for (int i = 0; i < folders; ++i) {
        const QString id = QStringLiteral("fifo%1").arg(i, 7, 10, QLatin1Char('0'));
        const QString folder = *AudioCache::videoFolder(id);
        ASSERT_EQ(AudioCache::makePath(folder), 0);
        const QString fifo = folder + QStringLiteral("/segment.ts");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        fifos.append(fifo);
        const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" + QFile::encodeName(fifo)
                                    + "\n#EXT-X-ENDLIST\n" + QByteArray(1700, '#');
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/Song.mp3"), playlist));
        videoIDs.append(id);
        playlists.append(folder + QStringLiteral("/Song.mp3"));
    }

    // The probe itself, off this thread so that a hang shows as a failure.
    const QString namedFIFO = *AudioCache::videoFolder(videoIDs.first()) + QStringLiteral("/Named.mp3");
    ASSERT_EQ(::mkfifo(QFile::encodeName(namedFIFO).constData(), 0600), 0);
    fifos.append(namedFIFO);
    std::atomic<int> verdicts{0};
    std::thread direct([&] {
        for (const QString &file : {playlists.first(), namedFIFO}) {
            EXPECT_FALSE(MediaProbe::decodesAudio(file)) << qPrintable(file);
            ++verdicts;
        }
    });
    const bool directDone = QTest::qWaitFor([&] { return verdicts == 2; }, 10'000);
    releaseUntil([&] { return verdicts == 2; });
    direct.join();
    EXPECT_TRUE(directDone) << "the probe waited on a FIFO";

    // The engine's own lookups, as the console makes them for each card.
    QObject context;
    int answered = 0;
    for (const QString &id : std::as_const(videoIDs)) {
        QCoro::connect(AudioCache::findPlayableCachedAudioAsync(id), &context,
                       [&answered](const std::optional<QString> &found) {
                           EXPECT_EQ(found, std::nullopt);
                           ++answered;
                       });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered == folders; }, 10'000)) << answered << " of " << folders;

    // Nothing waits on Qt's global pool, which painting needs. Asked, not tried
    // with a job of our own: a thread started there is ended as the process
    // exits, racing the leak check.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0) << "Qt's global pool is still busy";
    releaseUntil([&] { return answered == folders; });
}

TEST_F(AudioCacheTest, NewestPlayableMP3)
{
    struct File {
        const char *name;
        QByteArray bytes;
        int age; // seconds into the past
    };
    struct Case {
        const char *name;
        QList<File> files;
        const char *expected; // nullptr: none
    };
    const QByteArray good = tone();
    const Case cases[] = {
        {"newest wins, any case of extension", {{"old.mp3", good, 60}, {"new.MP3", good, 10}}, "new.MP3"},
        {"too short newest is passed over", {{"old.mp3", good, 60}, {"new.MP3", tinyPaddedTo(1024), 10}}, "old.mp3"},
        {"hidden files never count", {{"old.mp3", good, 60}, {".x.mp3", good, 10}}, "old.mp3"},
        {"a title ending in .temp counts", {{"old.mp3", good, 60}, {"Song.temp.mp3", good, 10}}, "Song.temp.mp3"},
        {"a hidden staging folder is never looked into",
         {{"old.mp3", good, 60}, {".run.staging/new.mp3", good, 10}},
         "old.mp3"},
        {"partial downloads never count", {{"a.mp3.part", good, 10}, {"a.m4a", good, 10}}, nullptr},
        {"garbage only", {{"a.mp3", garbage(4096), 10}}, nullptr},
        {"empty folder", {}, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString folder = path(QStringLiteral("newest/%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const File &file : c.files) {
            ASSERT_TRUE(writeFile(folder + u'/' + QString::fromUtf8(file.name), file.bytes));
            setModified(folder + u'/' + QString::fromUtf8(file.name), -file.age);
        }
        const std::optional<QString> expected =
            c.expected ? std::optional(folder + u'/' + QString::fromUtf8(c.expected)) : std::nullopt;
        EXPECT_EQ(AudioCache::newestPlayableMP3(folder), expected) << c.name;
    }
    QDir().mkpath(path(QStringLiteral("newest/dir")) + QStringLiteral("/y.mp3"));
    EXPECT_EQ(AudioCache::newestPlayableMP3(path(QStringLiteral("newest/dir"))), std::nullopt) << "folder named y.mp3";
    EXPECT_EQ(AudioCache::newestPlayableMP3(path(QStringLiteral("newest/missing"))), std::nullopt);
}

TEST_F(AudioCacheTest, CacheLivesUnderTheUsersCacheFolder)
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                             + QStringLiteral("/Cratewise/YouTubeAudio");
    EXPECT_EQ(AudioCache::cacheRoot(), expected);
    ASSERT_TRUE(makeTone(expected + QStringLiteral("/a.b_c-dEfGh/Song.mp3")));
    EXPECT_EQ(AudioCache::findPlayableCachedAudio(QStringLiteral("a.b_c-dEfGh")), std::nullopt)
        << "the folder name is made safe";
    EXPECT_EQ(AudioCache::findPlayableCachedAudio(QStringLiteral("a_b_c-dEfGh")), std::nullopt);
    ASSERT_TRUE(makeTone(expected + QStringLiteral("/a_b_c-dEfGh/Song.mp3")));
    EXPECT_EQ(AudioCache::findPlayableCachedAudio(QStringLiteral("a.b_c-dEfGh")),
              expected + QStringLiteral("/a_b_c-dEfGh/Song.mp3"));
}

// Only an empty real folder goes: never one holding anything (a run's hidden
// staging folder included), never a link in the folder's place or its target.
TEST_F(AudioCacheTest, RemoveEmptyVideoFolder)
{
    struct Case {
        const char *name;
        QString videoID;
        std::function<void(const QString &folder)> make;
        bool removed;
    };
    const Case cases[] = {
        {"an empty folder", QStringLiteral("Aa1_aaaaaaa"), [](const QString &f) { QDir().mkpath(f); }, true},
        {"no folder", QStringLiteral("Bb2_bbbbbbb"), {}, false},
        {"a hidden staging folder inside", QStringLiteral("Cc3_ccccccc"),
         [](const QString &f) { QDir().mkpath(f + QStringLiteral("/.x.staging")); }, false},
        {"a file inside", QStringLiteral("Dd4_ddddddd"),
         [](const QString &f) { writeFile(f + QStringLiteral("/Song.mp3"), "x"); }, false},
        {"a link to an empty folder", QStringLiteral("Ee5_eeeeeee"),
         [this](const QString &f) {
             QDir().mkpath(path(QStringLiteral("elsewhere")));
             QDir().mkpath(QFileInfo(f).absolutePath());
             QFile::link(path(QStringLiteral("elsewhere")), f);
         },
         false},
    };
    for (const Case &c : cases) {
        const QString folder = *AudioCache::videoFolder(c.videoID);
        if (c.make)
            c.make(folder);
        const bool existed = QFileInfo(folder).exists() || QFileInfo(folder).isSymLink();
        EXPECT_EQ(AudioCache::removeEmptyVideoFolder(c.videoID), c.removed) << c.name;
        EXPECT_EQ(QFileInfo(folder).exists() || QFileInfo(folder).isSymLink(), existed && !c.removed) << c.name;
    }
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("elsewhere"))).isDir()) << "the link's target is untouched";
}

TEST(AudioEngineInstallation, FindsShippedToolsBeforeADeveloperEngine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const BareToolFolders bare;
    const QString root = QDir(dir.path()).canonicalPath();
    auto executable = [](const QString &file, bool runnable = true) {
        writeFile(file, "#!/bin/sh\n");
        QFile::setPermissions(file, runnable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             : QFile::ReadOwner | QFile::WriteOwner);
    };
    auto tools = [&](const QString &folder, int count = 3, bool ffmpegRunnable = true) {
        const char *names[] = {"yt-dlp", "ffmpeg-x86_64", "deno-x86_64"};
        for (int i = 0; i < count; ++i)
            executable(folder + u'/' + QString::fromUtf8(names[i]), i != 1 || ffmpegRunnable);
    };
    auto developer = [&](const QString &folder, bool withPython = true, QFile::Permissions mode = {}) {
        writeFile(folder + QStringLiteral("/engine/cli.py"), "print()\n");
        if (withPython)
            executable(folder + QStringLiteral("/.venv/bin/python"));
        QFile::setPermissions(folder, mode ? mode
                                           : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    };

    struct Case {
        const char *name;
        std::function<void(const QString &base)> make;
        const char *environment;  // relative to the case's folder; nullptr: unset
        const char *expectedRoot; // relative; nullptr: none
        bool developerEngine;
    };
    const Case cases[] = {
        {"tools in the resources folder", [&](const QString &b) { tools(b + "/res"); }, nullptr, "res", false},
        {"tools in AudioEngine", [&](const QString &b) { tools(b + "/res/AudioEngine"); }, nullptr, "res/AudioEngine",
         false},
        {"both: the resources folder wins",
         [&](const QString &b) {
             tools(b + "/res");
             tools(b + "/res/AudioEngine");
         },
         nullptr, "res", false},
        {"without Deno the other two do", [&](const QString &b) { tools(b + "/res", 2); }, nullptr, "res", false},
        {"FFmpeg not executable", [&](const QString &b) { tools(b + "/res", 3, false); }, nullptr, nullptr, false},
        {"shipped tools beat the variable",
         [&](const QString &b) {
             tools(b + "/res");
             developer(b + "/dev");
         },
         "dev", "res", false},
        {"developer engine named by the variable", [&](const QString &b) { developer(b + "/dev"); }, "dev", "dev",
         true},
        {"developer engine without its interpreter", [&](const QString &b) { developer(b + "/dev", false); }, "dev",
         nullptr, false},
        {"group-writable developer engine never runs",
         [&](const QString &b) {
             developer(b + "/dev", true,
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                           | QFile::ExeGroup);
         },
         "dev", nullptr, false},
        {"developer engine beside the bundle's ancestors",
         [&](const QString &b) {
             developer(b + "/app/yt-audio-engine");
             QDir().mkpath(b + "/app/prefix/share/cratewise");
         },
         nullptr, "app/yt-audio-engine", true},
        // Last: the tools on PATH stay for the cases after it.
        {"developer engine before tools on PATH",
         [&](const QString &b) {
             developer(b + "/dev");
             executable(bare.bin() + "/yt-dlp");
             executable(bare.bin() + "/ffmpeg");
         },
         "dev", "dev", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString base = root + QStringLiteral("/%1").arg(++n);
        QDir().mkpath(base + QStringLiteral("/res"));
        c.make(base);
        if (c.environment)
            qputenv("CRATEWISE_AUDIO_ENGINE", (base + u'/' + QString::fromUtf8(c.environment)).toUtf8());
        else
            qunsetenv("CRATEWISE_AUDIO_ENGINE");
        const QString resources = QFileInfo::exists(base + QStringLiteral("/app/prefix"))
                                      ? base + QStringLiteral("/app/prefix/share/cratewise")
                                      : base + QStringLiteral("/res");
        const std::optional<AudioEngineInstallation> found =
            AudioEngineInstallation::locate(resources, QDir::cleanPath(resources + QStringLiteral("/../..")));
        if (!c.expectedRoot) {
            EXPECT_EQ(found, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(found->rootPath, base + u'/' + QString::fromUtf8(c.expectedRoot)) << c.name;
        EXPECT_EQ(std::holds_alternative<AudioEngineInstallation::DeveloperPython>(found->invocation),
                  c.developerEngine)
            << c.name;
    }
    qunsetenv("CRATEWISE_AUDIO_ENGINE");
}

// Without yt-dlp in the resources folder, one from ~/.local/bin or PATH (the
// newest at run time) with FFmpeg and Deno from the resources folder, else from
// PATH, ~/.local/bin or ~/.deno/bin. No FFmpeg or no runnable yt-dlp: none.
TEST(AudioEngineInstallation, InstalledToolsStandInForMissingLinkedOnes)
{
    const BareToolFolders bare;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto tool = [](const QString &file, const char *version, bool runnable = true) {
        writeFile(file, QByteArray("#!/bin/sh\necho ") + version + "\n");
        QFile::setPermissions(file, runnable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             : QFile::ReadOwner | QFile::WriteOwner);
    };
    const QString local = bare.home() + QStringLiteral("/.local/bin");
    const QString denoHome = bare.home() + QStringLiteral("/.deno/bin");
    struct Case {
        const char *name;
        QStringList files;  // "folder/name[=version]" with folder res, local, path, deno-home, named; "!": not runnable
        const char *ytDLP;  // the installation's yt-dlp; nullptr: no installation
        const char *chosen; // the one a run takes
        const char *ffmpeg;
        const char *deno; // "": none
    };
    const Case cases[] = {
        {"yt-dlp only in ~/.local/bin",
         {"local/yt-dlp=2025.10.22", "path/ffmpeg"},
         "local/yt-dlp",
         "local/yt-dlp",
         "path/ffmpeg",
         ""},
        {"the newer of ~/.local/bin and PATH",
         {"local/yt-dlp=2024.08.06", "path/yt-dlp=2025.11.12", "path/ffmpeg", "deno-home/deno"},
         "local/yt-dlp",
         "path/yt-dlp",
         "path/ffmpeg",
         "deno-home/deno"},
        {"the resources folder's FFmpeg and Deno first",
         {"res/ffmpeg-x86_64", "res/deno-x86_64", "path/yt-dlp=2025.04.30", "path/ffmpeg", "path/deno"},
         "path/yt-dlp",
         "path/yt-dlp",
         "res/ffmpeg-x86_64",
         "res/deno-x86_64"},
        {"the linked yt-dlp without FFmpeg beside it",
         {"res/yt-dlp=2023.03.04", "local/yt-dlp=2025.04.30", "local/ffmpeg"},
         "res/yt-dlp",
         "local/yt-dlp",
         "local/ffmpeg",
         ""},
        {"CRATEWISE_YTDLP is the only one",
         {"named/yt-dlp=2023.03.04", "local/yt-dlp=2025.04.30", "path/ffmpeg"},
         "named/yt-dlp",
         "named/yt-dlp",
         "path/ffmpeg",
         ""},
        {"no FFmpeg: none", {"local/yt-dlp=2025.10.22", "res/deno-x86_64"}, nullptr, nullptr, nullptr, nullptr},
        {"no runnable yt-dlp: none", {"!local/yt-dlp=2025.10.22", "path/ffmpeg"}, nullptr, nullptr, nullptr, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString base = dir.filePath(QString::number(++n));
        const QString resources = base + QStringLiteral("/res");
        QDir().mkpath(resources);
        for (const QString &folder : {local, denoHome, bare.bin()})
            QDir(folder).removeRecursively();
        QDir().mkpath(bare.bin());
        const QHash<QString, QString> folders{{QStringLiteral("res"), resources},
                                              {QStringLiteral("local"), local},
                                              {QStringLiteral("path"), bare.bin()},
                                              {QStringLiteral("deno-home"), denoHome},
                                              {QStringLiteral("named"), base + QStringLiteral("/named")}};
        auto pathOf = [&](const QString &spec) {
            const QString file = spec.section(u'=', 0, 0);
            return folders.value(file.section(u'/', 0, 0)) + u'/' + file.section(u'/', 1);
        };
        qunsetenv("CRATEWISE_YTDLP");
        for (QString spec : c.files) {
            const bool runnable = !spec.startsWith(u'!');
            spec.remove(0, runnable ? 0 : 1);
            tool(pathOf(spec), spec.contains(u'=') ? qPrintable(spec.section(u'=', 1)) : "x", runnable);
            if (spec.startsWith(QStringLiteral("named/")))
                qputenv("CRATEWISE_YTDLP", QFile::encodeName(pathOf(spec)));
        }

        const std::optional<AudioEngineInstallation> found = AudioEngineInstallation::locate(resources, {});
        if (!c.ytDLP) {
            EXPECT_EQ(found, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(found->rootPath, resources) << c.name;
        const auto &tools = std::get<AudioEngineInstallation::Bundled>(found->invocation);
        EXPECT_EQ(tools.ytDLP, pathOf(QString::fromUtf8(c.ytDLP))) << c.name;
        EXPECT_EQ(tools.ffmpeg, pathOf(QString::fromUtf8(c.ffmpeg))) << c.name;
        EXPECT_EQ(tools.deno, *c.deno ? pathOf(QString::fromUtf8(c.deno)) : QString()) << c.name;
        const YtDlpVersion::Choice chosen = YtDlpVersion::newestOf(QStringList{tools.ytDLP} + tools.otherYtDLPs,
                                                                   resources, QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(chosen.path, pathOf(QString::fromUtf8(c.chosen))) << c.name;
    }
    qunsetenv("CRATEWISE_YTDLP");
}

TEST(AudioEngineInstallation, DeveloperEngineOfAnotherUserNeverRuns)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("yt-audio-engine"));
    writeFile(folder + QStringLiteral("/engine/cli.py"), "print()\n");
    writeFile(folder + QStringLiteral("/.venv/bin/python"), "#!/bin/sh\n");
    QFile::setPermissions(folder + QStringLiteral("/.venv/bin/python"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    qputenv("CRATEWISE_AUDIO_ENGINE", folder.toUtf8());
    ASSERT_TRUE(AudioEngineInstallation::locate({}, {}).has_value());
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    EXPECT_EQ(AudioEngineInstallation::locate({}, {}), std::nullopt);
    qunsetenv("CRATEWISE_AUDIO_ENGINE");
}

// Which yt-dlp a run uses: CRATEWISE_YTDLP when set, else the newest (by
// --version) of the linked one, ~/.local/bin/yt-dlp and those on PATH, the
// linked one on a tie; one that cannot say its version is passed over.
TEST(AudioEngineInstallation, NewestYtDlpIsChosen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString savedPath = qEnvironmentVariable("PATH");
    auto tool = [](const QString &file, const char *version) {
        writeFile(file, version ? QByteArray("#!/bin/sh\necho ") + version + "\n" : QByteArray("#!/nonexistent/sh\n"));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    struct Case {
        const char *name;
        const char *linked;
        const char *local;    // ~/.local/bin; nullptr: none
        const char *onPath;   // nullptr: none
        const char *named;    // CRATEWISE_YTDLP; nullptr: unset
        const char *expected; // "linked", "local", "path" or "named"
    };
    const char *broken = "";
    const Case cases[] = {
        {"the newest wins", "2023.03.04", "2025.04.30", "2024.08.06", nullptr, "local"},
        {"the linked one when it is newest", "2025.11.12", "2025.04.30", "2024.08.06", nullptr, "linked"},
        {"the linked one on a tie", "2025.04.30", nullptr, "2025.04.30", nullptr, "linked"},
        {"a nightly counts by its date", "2025.04.30", nullptr, "2025.11.12.232931", nullptr, "path"},
        {"an unrunnable one is passed over", "2023.03.04", broken, "2024.08.06", nullptr, "path"},
        {"the variable wins over newer ones", "2025.04.30", "2025.11.12", nullptr, "2023.03.04", "named"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString base = dir.filePath(QString::number(++n));
        const QString resources = base + QStringLiteral("/res");
        tool(resources + QStringLiteral("/yt-dlp"), c.linked);
        tool(resources + QStringLiteral("/ffmpeg-x86_64"), "x");
        tool(resources + QStringLiteral("/deno-x86_64"), "x");
        const QString local = QDir::homePath() + QStringLiteral("/.local/bin/yt-dlp");
        QFile::remove(local);
        if (c.local)
            tool(local, *c.local ? c.local : nullptr);
        const QString pathFolder = base + QStringLiteral("/bin");
        QDir().mkpath(pathFolder);
        if (c.onPath)
            tool(pathFolder + QStringLiteral("/yt-dlp"), c.onPath);
        qputenv("PATH", QFile::encodeName(pathFolder));
        const QString named = base + QStringLiteral("/named/yt-dlp");
        if (c.named) {
            tool(named, c.named);
            qputenv("CRATEWISE_YTDLP", QFile::encodeName(named));
        } else {
            qunsetenv("CRATEWISE_YTDLP");
        }

        const std::optional<AudioEngineInstallation> found = AudioEngineInstallation::locate(resources, {});
        ASSERT_TRUE(found.has_value()) << c.name;
        const auto &tools = std::get<AudioEngineInstallation::Bundled>(found->invocation);
        const YtDlpVersion::Choice chosen = YtDlpVersion::newestOf(QStringList{tools.ytDLP} + tools.otherYtDLPs,
                                                                   resources, QProcessEnvironment::systemEnvironment());
        const QHash<QString, QString> paths{{QStringLiteral("linked"), resources + QStringLiteral("/yt-dlp")},
                                            {QStringLiteral("local"), local},
                                            {QStringLiteral("path"), pathFolder + QStringLiteral("/yt-dlp")},
                                            {QStringLiteral("named"), named}};
        EXPECT_EQ(chosen.path, paths.value(QString::fromUtf8(c.expected))) << c.name;
    }
    qputenv("PATH", QFile::encodeName(savedPath));
    qunsetenv("CRATEWISE_YTDLP");

    // Deno the same way: the variable, else the linked one.
    const QString resources = dir.filePath(QStringLiteral("1/res"));
    qputenv("CRATEWISE_DENO", QFile::encodeName(dir.filePath(QStringLiteral("1/res/ffmpeg-x86_64"))));
    EXPECT_EQ(
        std::get<AudioEngineInstallation::Bundled>(AudioEngineInstallation::locate(resources, {})->invocation).deno,
        dir.filePath(QStringLiteral("1/res/ffmpeg-x86_64")));
    qunsetenv("CRATEWISE_DENO");
    EXPECT_EQ(
        std::get<AudioEngineInstallation::Bundled>(AudioEngineInstallation::locate(resources, {})->invocation).deno,
        resources + QStringLiteral("/deno-x86_64"));
}
