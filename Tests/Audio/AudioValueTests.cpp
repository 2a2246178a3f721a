#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "Audio/AudioDownloadProgress.h"
#include "Audio/AudioEngineError.h"
#include "Audio/AudioToolRun.h"
#include "Audio/DownloadsCopy.h"
#include "Audio/ToolCookieFile.h"
#include "Audio/ToolOutput.h"
#include "Audio/ToolProgressReader.h"
#include "Audio/YtDlpVersion.h"
#include "AudioFixtures.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

const QString kCookieMessage =
    QStringLiteral("YouTube requires sign-in for this track. Export a Netscape cookies file to "
                   "~/.local/share/Cratewise/youtube-cookies.txt, then try again.");
const QString kDenoMessage = QStringLiteral(
    "The bundled Deno runtime could not solve YouTube's playback challenge. Reinstall Cratewise to restore its audio "
    "tools.");

} // namespace

TEST(AudioDownloadProgress, PercentAndStageFromFraction)
{
    struct Case {
        double fraction;
        int percent;
        const char *stage;
    };
    const Case cases[] = {
        {0, 0, "Starting download"},         {-0.1, 0, "Starting download"},   {kNaN, 0, "Starting download"},
        {kInfinity, 0, "Starting download"}, {0.46, 50, "Downloading"},        {0.5, 54, "Downloading"},
        {0.919, 99, "Downloading"},          {0.92, 100, "Converting to MP3"}, {0.95, 100, "Converting to MP3"},
        {0.96, 100, "Checking audio"},       {1, 100, "Checking audio"},       {1.2, 100, "Checking audio"},
    };
    for (const Case &c : cases) {
        const AudioDownloadProgress progress{c.fraction};
        EXPECT_EQ(progress.percent(), c.percent) << c.fraction;
        EXPECT_EQ(progress.stage(), QString::fromUtf8(c.stage)) << c.fraction;
    }
}

TEST(AudioEngineError, DescriptionsAreTheShownTexts)
{
    struct Case {
        AudioEngineError error;
        QString expected;
    };
    const Case cases[] = {
        {AudioEngineError::processFailed(QStringLiteral(" Boom \n")), QStringLiteral("Boom")},
        {AudioEngineError::processFailed(QStringLiteral("  \n")),
         QStringLiteral("The audio engine could not prepare this track.")},
        {AudioEngineError::playback(QStringLiteral("no device")),
         QStringLiteral("The MP3 could not be played: no device")},
        {AudioEngineError::installationNotFound(),
         QStringLiteral("Cratewise's built-in yt-dlp, FFmpeg, and Deno tools could not be loaded.")},
        {AudioEngineError::invalidVideoID(), QStringLiteral("This request does not contain a valid YouTube video ID.")},
        {AudioEngineError::missingOutput(), QStringLiteral("The audio engine finished without producing an MP3.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.error.errorDescription(), c.expected);
}

TEST(ToolOutput, DownloadProgressReadsTheLastProgressLine)
{
    struct Case {
        const char *text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"nothing here\n", std::nullopt},
        {"CRATEWISE_PROGRESS: 12.5%", 0.125},
        {"CRATEWISE_PROGRESS: 12.5%\nCRATEWISE_PROGRESS:abc\n", std::nullopt}, // earlier lines are not tried
        {"CRATEWISE_PROGRESS:abc\nCRATEWISE_PROGRESS: 40%\nother\n", 0.4},
        {"CRATEWISE_PROGRESS: -3%", 0.0},
        {"CRATEWISE_PROGRESS:250%", 1.0},
        {"  CRATEWISE_PROGRESS: 50%", std::nullopt}, // not at the start of the line
        {"CRATEWISE_PROGRESS:nan%", std::nullopt},   // non-finite values are ignored
        {"CRATEWISE_PROGRESS:inf", std::nullopt},
        {"CRATEWISE_PROGRESS: 10%\r\nCRATEWISE_PROGRESS: 20%\u2028", 0.2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToolOutput::downloadProgress(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ToolOutput, OutputPathIsTheLastMarkerLine)
{
    EXPECT_EQ(ToolOutput::outputPath(u"[x] CRATEWISE_OUTPUT:/a.mp3\n"), std::nullopt);
    EXPECT_EQ(ToolOutput::outputPath(u"CRATEWISE_OUTPUT:/a.mp3\nCRATEWISE_OUTPUT:/b c.mp3 \n"),
              QStringLiteral("/b c.mp3"));
}

TEST(ToolOutput, ConciseErrorPicksTheTellingLines)
{
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"bot check", QStringLiteral("ERROR: [youtube] x: Sign in to confirm you're not a bot\n"), kCookieMessage},
        {"cookies anywhere", QStringLiteral("ERROR: x\nsee the COOKIES FAQ\n"), kCookieMessage},
        {"javascript runtime", QStringLiteral("WARNING: No supported JavaScript runtime could be found\nERROR: y\n"),
         kDenoMessage},
        {"js challenge", QStringLiteral("ERROR: n JS challenge failed\n"), kDenoMessage},
        {"last three error lines", QStringLiteral("WARNING: x\nERROR: a\nERROR: b\nERROR: c\nERROR: d\n\n"),
         QStringLiteral("ERROR: b ERROR: c ERROR: d")},
        {"last five lines without errors", QStringLiteral("one\ntwo\n  three  \nfour\nfive\nsix\nseven\n"),
         QStringLiteral("three four five six seven")},
        {"nothing", QString(), QString()},
        {"blank lines only", QStringLiteral("  \n\t\n"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToolOutput::conciseError(c.text), c.expected) << c.name;
    EXPECT_EQ(AudioEngineError::processFailed(ToolOutput::conciseError(QString())).errorDescription(),
              QStringLiteral("The audio engine could not prepare this track."));
}

TEST(ToolProgressReader, ReportsRisingPercentsOfCompleteLines)
{
    struct Step {
        QByteArray bytes;
        std::optional<double> reported;
    };
    const Step steps[] = {
        {"CRATEWISE_PROGRESS:  5.0%\n", 0.046},
        {"CRATEWISE_PROGRESS: 42.", std::nullopt}, // held back until its line ends
        {"7%\n", 0.39284},
        {"CRATEWISE_PROGRESS: 42.9%\n", std::nullopt},                 // same whole percent
        {"CRATEWISE_PROGRESS: 30%\nCRATEWISE_PROGRESS: 60%\n", 0.552}, // only the last line counts
        {"CRATEWISE_PROGRESS: 50%\n", std::nullopt},                   // lower
        {"CRATEWISE_PROGRESS: nan%\n", std::nullopt},
        {"CRATEWISE_PROGRESS:100%\r", 0.92},
        {"\nCRATEWISE_PROGRESS:100%\n", std::nullopt},
    };
    ToolProgressReader reader;
    for (const Step &step : steps) {
        const std::optional<double> reported = reader.consume(step.bytes);
        ASSERT_EQ(reported.has_value(), step.reported.has_value()) << step.bytes.constData();
        if (reported) {
            EXPECT_NEAR(*reported, *step.reported, 1e-12) << step.bytes.constData();
        }
    }
}

// A tool that never ends its line must not make the reader hold it, nor let a
// marker inside it count as a progress line.
TEST(ToolProgressReader, DropsOverlongLines)
{
    ToolProgressReader reader;
    const QByteArray filler(ToolProgressReader::kMaxLineLength + 10, 'x');
    EXPECT_EQ(reader.consume(filler), std::nullopt);
    EXPECT_EQ(reader.consume(filler), std::nullopt);
    EXPECT_EQ(reader.consume("CRATEWISE_PROGRESS: 9%\n"), std::nullopt) << "the end of the long line";
    EXPECT_EQ(reader.consume("CRATEWISE_PROGRESS: 50%\n"), 0.46);
}

TEST(ToolProgressReader, KeepsCharactersSplitAcrossReads)
{
    ToolProgressReader reader;
    const QByteArray line = QByteArray("CRATEWISE_PROGRESS: 50%\xE2\x80") + "\xA8"; // ends in U+2028
    EXPECT_EQ(reader.consume(line.left(line.size() - 1)), std::nullopt);
    EXPECT_EQ(reader.consume(line.right(1)), 0.46);
}

TEST(YtDlpVersion, NewerOptionsNeedTheirRelease)
{
    struct Case {
        const char *text;
        bool parses;
        bool progressDelta;
        bool jsRuntimes;
    };
    const Case cases[] = {
        {"2023.03.04", true, false, false}, {"2024.06.30", true, false, false},
        {"2024.07.01", true, true, false},  {"2025.11.11", true, true, false},
        {"2025.11.12", true, true, true},   {"2025.11.12.232931\n", true, true, true},
        {"2026.01.02", true, true, true},   {"yt-dlp 2025.11.12", false, false, false},
        {"", false, false, false},
    };
    for (const Case &c : cases) {
        const std::optional<YtDlpVersion> version = YtDlpVersion::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(version.has_value(), c.parses) << c.text;
        const YtDlpVersion effective = version.value_or(YtDlpVersion{});
        EXPECT_EQ(effective.supportsProgressDelta(), c.progressDelta) << c.text;
        EXPECT_EQ(effective.supportsJsRuntimes(), c.jsRuntimes) << c.text;
    }
}

TEST(ToolArguments, CurrentToolGetsTheFullListCookiesBeforeTheURL)
{
    const AudioEngineInstallation::Bundled tools{QStringLiteral("/r/yt-dlp"), QStringLiteral("/r/ffmpeg-x86_64"),
                                                 QStringLiteral("/r/deno-x86_64")};
    const QString url = QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk");
    const QStringList expected{"--ignore-config",
                               "--no-playlist",
                               "--match-filters",
                               "!is_live & !is_upcoming",
                               "--no-warnings",
                               "--newline",
                               "--progress",
                               "--progress-delta",
                               "0.15",
                               "--progress-template",
                               "download:CRATEWISE_PROGRESS:%(progress._percent_str)s",
                               "--no-mtime",
                               "--force-overwrites",
                               "--retries",
                               "3",
                               "--fragment-retries",
                               "3",
                               "--socket-timeout",
                               "20",
                               "--format",
                               "bestaudio/best",
                               "--extract-audio",
                               "--audio-format",
                               "mp3",
                               "--audio-quality",
                               "0",
                               "--embed-metadata",
                               "--windows-filenames",
                               "--ffmpeg-location",
                               "/r/ffmpeg-x86_64",
                               "--js-runtimes",
                               "deno:/r/deno-x86_64",
                               "--cache-dir",
                               "/c/yt-dlp",
                               "--paths",
                               "home:/c/Ab3_x-9QrZk",
                               "--output",
                               "%(title).180B.%(ext)s",
                               "--print",
                               "after_move:CRATEWISE_OUTPUT:%(filepath)s",
                               url};
    const YtDlpVersion current{2025, 11, 12};
    EXPECT_EQ(AudioToolRun::bundledArguments(tools, QStringLiteral("/c"), QStringLiteral("/c/Ab3_x-9QrZk"), current,
                                             std::nullopt, url),
              expected);

    QStringList withCookies = expected;
    withCookies.insert(withCookies.size() - 1, QStringLiteral("--cookies"));
    withCookies.insert(withCookies.size() - 1, QStringLiteral("/run/c.txt"));
    EXPECT_EQ(AudioToolRun::bundledArguments(tools, QStringLiteral("/c"), QStringLiteral("/c/Ab3_x-9QrZk"), current,
                                             QStringLiteral("/run/c.txt"), url),
              withCookies);

    QStringList older = expected;
    older.removeAll(QStringLiteral("--progress-delta"));
    older.removeAll(QStringLiteral("0.15"));
    older.removeAll(QStringLiteral("--js-runtimes"));
    older.removeAll(QStringLiteral("deno:/r/deno-x86_64"));
    EXPECT_EQ(AudioToolRun::bundledArguments(tools, QStringLiteral("/c"), QStringLiteral("/c/Ab3_x-9QrZk"),
                                             YtDlpVersion{2023, 3, 4}, std::nullopt, url),
              older);

    EXPECT_EQ(AudioToolRun::developerArguments(url, QStringLiteral("/c/Ab3_x-9QrZk")),
              (QStringList{"-m", "engine.cli", url, "--out", "/c/Ab3_x-9QrZk", "--quality", "0"}));
}

TEST(DownloadsCopy, FailureMessages)
{
    struct Case {
        int code;
        QString expected;
    };
    const QString permission = QStringLiteral(
        "Cratewise isn't allowed to save into Downloads. Check that the folder is writable, then try again.");
    const Case cases[] = {
        {EACCES, permission},
        {EPERM, permission},
        {ENOSPC, QStringLiteral("Couldn't save to Downloads: ") + qt_error_string(ENOSPC)},
        {EEXIST, QStringLiteral("Couldn't save to Downloads: ") + qt_error_string(EEXIST)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DownloadsCopy::failureMessage({c.code, qt_error_string(c.code)}), c.expected) << c.code;
}

TEST(ToolCookieFile, FirstUsableCandidateWins)
{
    using AudioFixtures::writeFile;
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Cratewise");
    const QString preferred = folder + QStringLiteral("/youtube-cookies.txt");
    const QString fallback = folder + QStringLiteral("/cookies.txt");
    const QString inHome = QDir::homePath() + QStringLiteral("/c.txt");

    qunsetenv("CRATEWISE_YOUTUBE_COOKIES");
    EXPECT_EQ(ToolCookieFile::locate(), std::nullopt);

    ASSERT_TRUE(writeFile(preferred, {}));
    ASSERT_TRUE(writeFile(fallback, "# Netscape HTTP Cookie File\n"));
    EXPECT_EQ(ToolCookieFile::locate(), fallback) << "an empty file is skipped";

    ASSERT_TRUE(writeFile(preferred, "# Netscape HTTP Cookie File\n"));
    EXPECT_EQ(ToolCookieFile::locate(), preferred);

    qputenv("CRATEWISE_YOUTUBE_COOKIES", "");
    EXPECT_EQ(ToolCookieFile::locate(), preferred) << "a set but empty variable is ignored";

    ASSERT_TRUE(writeFile(inHome, "# Netscape HTTP Cookie File\n"));
    qputenv("CRATEWISE_YOUTUBE_COOKIES", "~/c.txt");
    EXPECT_EQ(ToolCookieFile::locate(), inHome);

    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/dir.txt")));
    qputenv("CRATEWISE_YOUTUBE_COOKIES", "~/dir.txt");
    EXPECT_EQ(ToolCookieFile::locate(), preferred) << "only regular files count";
    qunsetenv("CRATEWISE_YOUTUBE_COOKIES");
}
