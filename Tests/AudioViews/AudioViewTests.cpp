/*
 * Drives the audio widgets and checks their texts, signals and laid-out geometry, with a real
 * YouTubeAudioEngine behind the inspector panel. Tests that play audio first write a tone at the
 * cache path of one fixed key, then start the preview through the engine. Playback settles in the
 * event loop, so a test waits on a condition before it asserts, except where it looks at the
 * preparing state itself. The folder given to the engine decides whether it has the download
 * tools. Several tests also save pictures under the build directory, which must be named in the
 * environment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadProgressView.h"
#include "Audio/AudioPlayerInspector.h"
#include "Audio/CWAudioScrubber.h"
#include "Audio/AudioPreview.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"

using namespace AudioFixtures;

namespace {

// An upper limit, not a delay: a wait ends as soon as its condition holds, so the full 30 seconds
// pass only when a test is about to fail.
constexpr int kWaitMs = 30'000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The cache folder and the file name are both built from this key, so a card must resolve to it to
// find the tone.
const QString kCached = QStringLiteral("Ab3_x-9QrZk");

// Returns false on a timeout and reports nothing itself, so callers wrap it in ASSERT_TRUE or
// EXPECT_TRUE. Events are processed between checks of the condition, which is what lets the engine
// move on.
bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMs);
}

// Renders `widget` into <build>/screenshots/audio/<name> at twice its size.
void saveScreenshot(QWidget *widget, const QString &name)
{
    // The variable has to be set: with an empty value the path would start at the root of the file
    // system.
    const QString folder =
        QDir::cleanPath(QString::fromLocal8Bit(qgetenv("CRATEWISE_BUILD_DIR")) + QStringLiteral("/screenshots/audio"));
    QDir().mkpath(folder);
    // Layout changes wait as posted events. Without delivering them here, a widget whose event
    // loop has not run would be drawn with its old geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The image has twice the pixels in each direction, and the pixel ratio of 2 makes the painter
    // scale to match: a 300 wide widget gives 600 pixels. Without the ratio the widget would cover
    // only the top left quarter.
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds uninitialised memory, so it is cleared before anything is painted on it.
    image.fill(Qt::transparent);
    widget->render(&image);
    // A folder that could not be made shows up here as well, since the result of mkpath is not
    // checked.
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
}

// A combo box that notes when it is asked to open its list instead of opening a
// popup window, which the offscreen platform only warns about.
class NotingComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    int opened = 0;
    // The base class is not called, so no popup takes the keyboard and the keys of later cases
    // still reach the window.
    void showPopup() override { ++opened; }
};

} // namespace

// Each row builds a view from a fraction and the saving flag. The bar shows the download's share
// alone, which is full at 0.92 of the whole: 0.5 gives 0.5 / 0.92 = 0.543, read out as 54 percent.
TEST(AudioDownloadProgressViewTest, LabelPercentFillAndAccessibleText)
{
    struct Row {
        double fraction;
        // Takes precedence over the fraction: the row with 0.3 still expects a full bar and 100
        // percent.
        bool saving;
        QString label;
        // Kept without its sign because the visible text adds "%" while the accessible description
        // spells the word out.
        QString percent;
        double fill;
    };
    // The label follows the fraction: 0.92 is already converting and 0.96 is checking. Values out
    // of range are clamped, so 1.2 looks like 0.96, while -0.1 and NaN look like a download that
    // has not begun.
    const QList<Row> rows{
        {0, false, QStringLiteral("Starting download"), QStringLiteral("0"), 0},
        {0.5, false, QStringLiteral("Downloading"), QStringLiteral("54"), 0.5 / 0.92},
        {0.92, false, QStringLiteral("Converting to MP3"), QStringLiteral("100"), 1},
        {0.96, false, QStringLiteral("Checking audio"), QStringLiteral("100"), 1},
        {1.2, false, QStringLiteral("Checking audio"), QStringLiteral("100"), 1},
        {-0.1, false, QStringLiteral("Starting download"), QStringLiteral("0"), 0},
        {kNaN, false, QStringLiteral("Starting download"), QStringLiteral("0"), 0},
        {0.3, true, QStringLiteral("Saving MP3"), QStringLiteral("100"), 1},
    };
    QWidget window;
    CWColor::setWindowAppearance(&window, Appearance::dark);
    auto *column = new QVBoxLayout(&window);
    for (const Row &row : rows) {
        // The window owns the views, so they all live until the shared picture is taken and are
        // freed with it.
        auto *view = new AudioDownloadProgressView(row.fraction, row.saving, &window);
        column->addWidget(view);
        EXPECT_EQ(view->labelText(), row.label) << row.fraction;
        EXPECT_EQ(view->accessibleName(), row.label) << row.fraction;
        EXPECT_EQ(view->percentText(), row.percent + QLatin1Char('%')) << row.fraction;
        EXPECT_EQ(view->accessibleDescription(), row.percent + QStringLiteral(" percent downloaded")) << row.fraction;
        EXPECT_NEAR(view->barFill(), row.fill, 1e-9) << row.fraction;
    }
    // The window is never shown, so nothing else gives it a size; the layout's hint makes it tall
    // enough for all rows.
    window.resize(300, window.sizeHint().height());
    saveScreenshot(&window, QStringLiteral("progress.png"));
}

// Minutes do not roll over into hours: 3725 seconds are 62 * 60 + 5, shown as 62:05. Part seconds
// are dropped, not rounded, so 59.9 stays at 0:59. Negative, NaN and infinite times read 0:00.
TEST(AudioPlayerInspectorTest, FormatTime)
{
    // The 1e300 row shows the cap on finite times: 16666666666 minutes and 40 seconds are exactly
    // 1e12 seconds.
    const QList<std::pair<double, QString>> rows{
        {0, QStringLiteral("0:00")},         {0.5, QStringLiteral("0:00")},
        {59.9, QStringLiteral("0:59")},      {60, QStringLiteral("1:00")},
        {3725, QStringLiteral("62:05")},     {-3, QStringLiteral("0:00")},
        {kNaN, QStringLiteral("0:00")},      {INFINITY, QStringLiteral("0:00")},
        {-INFINITY, QStringLiteral("0:00")}, {1e300, QStringLiteral("16666666666:40")},
    };
    for (const auto &[seconds, text] : rows)
        EXPECT_EQ(AudioPlayerInspector::formatTime(seconds), text) << seconds;
}

// A press seeks at once, while moves that follow within the tick are held back and only the last
// is sent.
TEST(CWAudioScrubberTest, DragsCoalesceToOneSeekPerTick)
{
    CWAudioScrubber scrubber;
    // With a width of 200 and a length of 120 seconds, a pixel is worth 0.6 seconds, so the press
    // at x = 50 asks for 30.
    scrubber.resize(200, 18);
    scrubber.setValues(30, 120);
    EXPECT_EQ(scrubber.accessibleName(), QStringLiteral("Playback position"));
    EXPECT_EQ(scrubber.accessibleDescription(), QStringLiteral("25 percent"));
    QSignalSpy seeks(&scrubber, &CWAudioScrubber::seekRequested);
    QTest::mousePress(&scrubber, Qt::LeftButton, {}, QPoint(50, 9));
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_DOUBLE_EQ(seeks[0][0].toDouble(), 30);
    // These stand for 36, 48 and 180 seconds. The first two are never reported, and the third lies
    // beyond the widget's right edge, so it is cut to 120.
    for (int x : {60, 80, 300})
        QTest::mouseMove(&scrubber, QPoint(x, 9));
    EXPECT_EQ(seeks.size(), 1) << "held back within the tick";
    // Waits for the held seek to be emitted; a total of two afterwards shows that three moves made
    // one signal.
    ASSERT_TRUE(seeks.wait(10000));
    ASSERT_EQ(seeks.size(), 2);
    EXPECT_DOUBLE_EQ(seeks[1][0].toDouble(), 120) << "the last position wins, clamped to the end";

    scrubber.setValues(0, 0);
    // A length of zero still leaves a range of 0.1, so the scale is never empty.
    EXPECT_DOUBLE_EQ(scrubber.upperBound(), 0.1);
}

// Every state of the panel, with and without the download tools; each is
// rendered to <build>/screenshots/audio for people to look at.
class InspectorStateTest : public ::testing::TestWithParam<std::tuple<QString, bool>> {};

// Brings the engine and the selection into the state named by the parameter, then compares the
// panel with it. "none" plays with nothing selected, "other" plays one track while another is
// selected, and "loaded" is played for a while and then paused.
TEST_P(InspectorStateTest, ShowsWhatTheEngineAndSelectionSay)
{
    const auto &[state, withTools] = GetParam();
    // Made in every run, but the engine sees it only when its folder is passed below.
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    // The file must be in place before the engine prepares the track. Three seconds leave room for
    // the "loaded" state, which plays half a second before it pauses.
    ASSERT_TRUE(makeTone(*AudioCache::videoFolder(kCached) + QLatin1Char('/') + kCached + QStringLiteral(".mp3"), 3.0));
    YouTubeAudioEngine engine(withTools ? tool.folder() : QStringLiteral("/nonexistent/share/cratewise"));
    ASSERT_EQ(engine.hasInstallation(), withTools);

    // The card carries a full link while the file is named by the bare key, so this also relies on
    // both leading to the same cache entry.
    QueueCard cached =
        card(QStringLiteral("https://youtu.be/") + kCached, QStringLiteral("Midnight City (Extended Mix)"));
    cached.artist = QStringLiteral("The Night Owls");
    cached.requests = 12;
    cached.tables = {QStringLiteral("A"), QStringLiteral("B")};
    QueueCard other = card(QStringLiteral("Zz9_y-8PqXw"), QStringLiteral("Another Song"));
    // No video key can be taken from this text, which is how the "failed" state is reached even
    // with the tools present.
    const QueueCard invalid = card(QStringLiteral("not a video"), QStringLiteral("Typed by hand"));

    QWidget window;
    CWColor::setWindowAppearance(&window, Appearance::dark);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *inspector = new AudioPlayerInspector(&engine, &window);
    layout->addWidget(inspector);
    window.resize(320, 720);
    window.show();

    if (state == QStringLiteral("none")) {
        engine.preview()->prepareAndPlay(cached);
        ASSERT_TRUE(waitUntil([&] { return engine.preview()->isPlaying(); }));
    } else if (state == QStringLiteral("other")) {
        engine.preview()->prepareAndPlay(cached);
        ASSERT_TRUE(waitUntil([&] { return engine.preview()->isPlaying(); }));
        inspector->setSelectedTrack(other);
    } else if (state == QStringLiteral("preparing")) {
        // Nothing from here to the checks may run the event loop, or the panel would have left the
        // state under test.
        inspector->setSelectedTrack(cached);
        engine.preview()->prepareAndPlay(cached); // settles once the event loop runs
    } else if (state == QStringLiteral("failed")) {
        inspector->setSelectedTrack(invalid);
        engine.preview()->prepareAndPlay(invalid);
        ASSERT_TRUE(waitUntil([&] { return engine.preview()->phase().kind == AudioEnginePhase::Kind::Failed; }));
    } else {
        inspector->setSelectedTrack(cached);
        engine.preview()->prepareAndPlay(cached);
        // Waiting for half a second of playback puts the position past the start; the toggle then
        // pauses, which the panel reports as ready to play.
        ASSERT_TRUE(waitUntil([&] { return engine.preview()->isPlaying() && engine.preview()->currentTime() >= 0.5; }));
        engine.preview()->togglePlayback();
    }
    const bool preparing = state == QStringLiteral("preparing");
    const bool loaded = state == QStringLiteral("loaded");
    const bool failed = state == QStringLiteral("failed");

    if (state == QStringLiteral("none")) {
        EXPECT_EQ(inspector->statusText(), QStringLiteral("Playing locally")) << "the header reports the engine";
        EXPECT_FALSE(inspector->showsTransport());
    } else {
        // The transport belongs to the selected track, so it stays hidden in "other" although the
        // engine is playing.
        EXPECT_EQ(inspector->showsTransport(), loaded);
        EXPECT_EQ(inspector->previewText(), preparing ? QStringLiteral("Preparing") : QStringLiteral("Preview audio"));
        // Cached audio previews without the tools.
        const bool ready =
            engine.preparationStatus(*inspector->selectedTrack()).kind == AudioPreparationStatus::Kind::Ready;
        // Either the tools or cached audio is enough to offer a preview, and a preparation under
        // way turns it off in both cases.
        EXPECT_EQ(inspector->isPreviewEnabled(), !preparing && (withTools || ready));
        EXPECT_EQ(inspector->showsFailure(), failed);
        // A failure takes the place of the notice. Without the tools the notice is shown even for
        // a cached track that plays.
        EXPECT_EQ(inspector->showsToolsNotice(), !withTools && !failed);
        EXPECT_EQ(inspector->showsProgress(), preparing);
        // The link follows the cached file for the loaded and preparing track and is absent for
        // the other two states.
        EXPECT_EQ(inspector->showsDownloadsLink(), loaded || preparing ? ready : false);
    }
    if (preparing) {
        EXPECT_EQ(inspector->statusText(), QStringLiteral("Preparing audio"));
    }
    if (loaded) {
        EXPECT_EQ(inspector->statusText(), QStringLiteral("Ready to play"));
    }
    // State and tools are both in the name, so the runs do not overwrite each other's pictures.
    saveScreenshot(&window, QStringLiteral("inspector-%1-%2.png")
                                .arg(state, withTools ? QStringLiteral("tools") : QStringLiteral("no-tools")));
    engine.preview()->stopPlayback(true);
}

// Five states, each with and without the tools, make ten runs.
INSTANTIATE_TEST_SUITE_P(States, InspectorStateTest,
                         ::testing::Combine(::testing::Values(QStringLiteral("none"), QStringLiteral("other"),
                                                              QStringLiteral("preparing"), QStringLiteral("failed"),
                                                              QStringLiteral("loaded")),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             // GoogleTest wants unique names without spaces or hyphens, hence
                             // forms such as loaded_noTools.
                             return std::get<0>(info.param).toStdString()
                                    + (std::get<1>(info.param) ? "_tools" : "_noTools");
                         });

// Space toggles the loaded preview only while the focus is on nothing that acts
// on Space itself: a focused button is pressed, a check box ticked, a combo box
// opened, a list row selected and a space typed, and the preview plays on.
TEST(AudioPlayerInspectorTest, SpaceReachesTheFocusedControlAndTogglesOnlyWithoutOne)
{
    FakeTool tool;
    // Long enough for the preview to play through all the cases below; a tone that ended would
    // look like a pause.
    ASSERT_TRUE(
        makeTone(*AudioCache::videoFolder(kCached) + QLatin1Char('/') + kCached + QStringLiteral(".mp3"), 120.0));
    YouTubeAudioEngine engine(tool.folder());
    const QueueCard cached = card(kCached);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *events =
        new CWButton(ButtonStyle::secondary, QStringLiteral("Events"), QStringLiteral("chevron.backward"), &window);
    auto *check = new QCheckBox(QStringLiteral("Notify me"), &window);
    auto *combo = new NotingComboBox(&window);
    combo->addItems({QStringLiteral("Dinner"), QStringLiteral("Dancing")});
    auto *list = new QListWidget(&window);
    list->addItems({QStringLiteral("First"), QStringLiteral("Second")});
    auto *field = new QLineEdit(&window);
    auto *inspector = new AudioPlayerInspector(&engine, &window);
    for (QWidget *widget : std::initializer_list<QWidget *>{events, check, combo, list, field, inspector})
        layout->addWidget(widget);
    // Counts over the whole test, so the check after the loop also catches a later Space that
    // reaches the button.
    QSignalSpy pressed(events, &QAbstractButton::clicked);
    window.show();
    window.activateWindow();
    // Qt reports a focus widget only while one of its windows is active, so the cases depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    inspector->setSelectedTrack(cached);
    engine.preview()->prepareAndPlay(cached);
    // The transport must be visible too, because a hidden scrubber cannot be reached with Tab.
    ASSERT_TRUE(waitUntil([&] { return engine.preview()->isPlaying() && inspector->showsTransport(); }));
    auto *scrubber = inspector->findChild<CWAudioScrubber *>();
    ASSERT_NE(scrubber, nullptr);

    // Keys as the desktop sends them, to the window; Qt routes them to the focus.
    QWindow *handle = window.windowHandle();
    // Tabs on from wherever the last case left the focus. The limit of 30 ends the search for a
    // widget that Tab cannot reach, and the result then is false.
    const auto tabTo = [&](QWidget *target) {
        for (int i = 0; i < 30 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(handle, Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };

    struct Case {
        const char *what;
        QWidget *focus; // none: the focus cleared
        // Tells whether the control itself responded. Where Space should toggle the preview it is
        // constantly true, as the pause is the evidence.
        std::function<bool()> acted;
        bool toggles;
    };
    // The order matters: the last case clears the focus and needs some widget to hold it, which
    // the scrubber case before it provides. Each control is visited once, so counts of exactly 1
    // are enough.
    const Case cases[] = {
        {"button", events, [&] { return pressed.size() == 1; }, false},
        {"check box", check, [&] { return check->isChecked(); }, false},
        {"combo box", combo, [&] { return combo->opened == 1; }, false},
        {"list", list, [&] { return !list->selectedItems().isEmpty(); }, false},
        {"text field", field, [&] { return field->text() == QStringLiteral(" "); }, false},
        {"playback position", scrubber, [] { return true; }, true},
        {"nothing", nullptr, [] { return true; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A case that paused the preview has just asked it to resume, so the next one waits until
        // it plays again.
        ASSERT_TRUE(waitUntil([&] { return engine.preview()->isPlaying(); }));
        if (c.focus) {
            ASSERT_TRUE(tabTo(c.focus));
        } else {
            QApplication::focusWidget()->clearFocus();
            ASSERT_EQ(QApplication::focusWidget(), nullptr);
        }
        // Still playing right after the key would prove little, as a pause may take a moment. The
        // time has to move more than 0.3 seconds past this value.
        const double before = engine.preview()->currentTime();
        QTest::keyClick(handle, Qt::Key_Space);
        EXPECT_TRUE(waitUntil(c.acted));
        if (c.toggles) {
            EXPECT_TRUE(waitUntil([&] { return !engine.preview()->isPlaying(); })) << "Space pauses";
            engine.preview()->togglePlayback();
        } else {
            EXPECT_TRUE(waitUntil([&] { return engine.preview()->currentTime() > before + 0.3; }))
                << "the preview plays on";
            EXPECT_TRUE(engine.preview()->isPlaying());
        }
    }
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_EQ(combo->opened, 1);
    engine.preview()->stopPlayback(true);
}

// Titles of every length, at the panel's narrowest and widest: the title keeps
// to three lines, cut with "…" when longer, and the artist is laid out below it.
TEST(AudioPlayerInspectorTest, ALongTitleKeepsToItsLinesAboveTheArtist)
{
    YouTubeAudioEngine engine(QStringLiteral("/nonexistent/share/cratewise"));
    // Repeats the word with spaces and cuts at the length, even inside a word: "Extended" at 40
    // gives four whole words and "Exte". A space left at the end is trimmed.
    const auto words = [](const QString &word, int length) {
        QString text;
        while (text.size() < length)
            text += word + u' ';
        return text.left(length).trimmed();
    };
    struct Case {
        const char *name;
        QString title;
        QString artist;
        int titleLines; // at the narrowest width
        bool cut;
    };
    // The last row has no space to break at, so its lines have to be broken inside the word.
    const Case cases[] = {
        {"short", QStringLiteral("Padam Padam"), QStringLiteral("Kylie"), 1, false},
        {"two lines", words(QStringLiteral("Extended"), 40), QStringLiteral("The Night Owls"), 2, false},
        {"100 KB, cut where it entered", words(QStringLiteral("Interminable"), 100'000),
         words(QStringLiteral("Orchestra"), 100'000), 3, true},
        {"one unbroken word", QString(100'000, u'W'), QString(100'000, u'w'), 3, true},
    };
    for (const Case &c : cases) {
        // The card is decoded from JSON, as a received one would be, so whatever decoding does to
        // long texts comes before the panel sees them.
        QJsonObject json{{"trackKey", "Ab3_x-9QrZk"},
                         {"title", c.title},
                         {"artist", c.artist},
                         {"requests", 1},
                         {"score", 0},
                         {"tables", QJsonArray()},
                         {"untabled", 0},
                         {"state", "pending"},
                         {"pinned", false},
                         {"firstRequestedAt", "2026-01-01T20:00:00Z"}};
        const DecodeResult<QueueCard> decoded = QueueCard::decode(json);
        ASSERT_TRUE(decoded) << c.name;
        for (const int width : {220, 280, 360}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            // A host without a layout: the panel's height changes stay inside the window.
            QWidget host;
            host.resize(width, 800);
            // Declared after its parent, so it is destroyed first and takes itself off the host's
            // list of children; in the other order the host would delete an object on the stack.
            AudioPlayerInspector inspector(&engine, &host);
            CWColor::setWindowAppearance(&inspector, Appearance::dark);
            inspector.setGeometry(0, 0, width, 800);
            inspector.setSelectedTrack(decoded.value());
            host.show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();

            auto *title = inspector.findChild<QLabel *>(QStringLiteral("title"));
            auto *artist = inspector.findChild<QLabel *>(QStringLiteral("artist"));
            ASSERT_TRUE(title && artist);
            // The panel puts its own line breaks into the label's text, so the lines can be
            // counted here.
            const QStringList lines = title->text().split(u'\n');
            // The exact count is compared at 280 only; at the other widths the text may wrap
            // differently and just the limit of three applies.
            if (width == 280) {
                EXPECT_EQ(lines.size(), c.titleLines);
            }
            EXPECT_LE(lines.size(), 3);
            // The title ends in an invisible mark that closes a run of isolated text direction, so
            // the "…" of a cut title is the last character but one.
            EXPECT_EQ(lines.last().endsWith(QStringLiteral("\u2026\u2069")), c.cut);
            // A line wider than the label would be clipped or wrapped again, which the count of
            // line breaks would not show.
            for (const QString &line : lines)
                EXPECT_LE(title->fontMetrics().horizontalAdvance(line), title->width());
            EXPECT_GE(title->height(), int(lines.size()) * title->fontMetrics().lineSpacing());
            EXPECT_LE(artist->text().split(u'\n').size(), 2);
            // Both boxes are mapped to the panel, since positions relative to different parents
            // could not be compared.
            const QRect titleBox(title->mapTo(&inspector, QPoint()), title->size());
            const QRect artistBox(artist->mapTo(&inspector, QPoint()), artist->size());
            EXPECT_LE(titleBox.bottom(), artistBox.top()) << "the artist is drawn over the title";
            EXPECT_LE(titleBox.right(), inspector.width());
            if (c.cut && width == 280)
                saveScreenshot(&inspector, QStringLiteral("inspector-long-title-%1.png").arg(width));
        }
    }
}

// The links under a ready track keep their words however narrow the panel: side
// by side where both fit, else one under the other.
TEST(AudioPlayerInspectorTest, TheLinksKeepTheirWordsAtEveryWidth)
{
    ASSERT_TRUE(makeTone(*AudioCache::videoFolder(kCached) + QLatin1Char('/') + kCached + QStringLiteral(".mp3"), 3.0));
    YouTubeAudioEngine engine(QStringLiteral("/nonexistent/share/cratewise"));
    const QueueCard cached = card(QStringLiteral("https://youtu.be/") + kCached, QStringLiteral("Midnight City"));
    engine.preview()->prepareAndPlay(cached);
    // Being ready is a matter of the cached file and playing one of the player, so both are
    // awaited.
    ASSERT_TRUE(waitUntil([&] {
        return engine.preparationStatus(cached).kind == AudioPreparationStatus::Kind::Ready
               && engine.preview()->isPlaying();
    }));
    // Stopped before a panel exists, so the links below have to come from the cached audio and not
    // from playback.
    engine.preview()->stopPlayback(true);

    for (const int width : {220, 280, 360}) {
        SCOPED_TRACE(width);
        QWidget host;
        host.resize(width, 800);
        AudioPlayerInspector inspector(&engine, &host);
        CWColor::setWindowAppearance(&inspector, Appearance::dark);
        inspector.setGeometry(0, 0, width, 800);
        inspector.setSelectedTrack(cached);
        host.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_TRUE(inspector.showsDownloadsLink());

        // Holds the links already checked, in the panel's coordinates, so that each new one is
        // tested for overlap with those before it.
        std::vector<QRect> placed;
        for (const char *name : {"openYouTube", "showInDownloads"}) {
            SCOPED_TRACE(name);
            auto *button = inspector.findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_TRUE(button && button->isVisibleTo(&inspector));
            const QRect rect(button->mapTo(&inspector, QPoint()), button->size());
            // The size hint is the width the button asks for to show its whole text.
            EXPECT_GE(rect.width(), button->sizeHint().width()) << "its words are cut";
            EXPECT_TRUE(inspector.rect().contains(rect));
            for (const QRect &other : placed)
                EXPECT_FALSE(rect.intersects(other));
            placed.push_back(rect);
        }
        saveScreenshot(&inspector, QStringLiteral("inspector-links-%1.png").arg(width));
    }
}
