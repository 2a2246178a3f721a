/*
 * Drives the YouTube browser window with real page loads and clicks against a fixture site, and
 * its downloads sidebar with a scripted download tool. SetUp() starts the site and registers its
 * pages, then open() builds the view over a downloads store and waits for it to be active. What a
 * page's player or markup says becomes the model's selection, which the tests compare with the
 * labels and buttons. WebEngine's state belongs to the process, so two tests depend on no window
 * having been opened before them. A view on a test's own store is reset before that store goes.
 */
#include <csignal>

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include "AudioFixtures.h"
#include "Audio/AudioDownloadProgressView.h"
#include "Audio/YouTubeAudioEngine.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "FixtureSite.h"
#include "YouTube/ManualDownloadsStore.h"
#include "YouTube/YouTubeBrowserModel.h"
#include "YouTube/YouTubeBrowserView.h"

namespace {

// WebEngine under the sanitizers takes its time to start and draw.
constexpr int kWaitMs = 90'000;

// A clickable block at a fixed place in the page, so a test can click it.
QByteArray block(const char *id, int top, const QByteArray &inner)
{
    // `inner` continues the opening tag: it brings the last attributes, the closing bracket and
    // the text. At 300 by 60 pixels, a block with top 0 has its middle at (150, 30) and one with
    // top 100 at (150, 130), the two points the tests click. The fixed position keeps other markup
    // from moving it.
    return "<a id=\"" + QByteArray(id) + "\" style=\"position:fixed;left:0;top:" + QByteArray::number(top)
           + "px;width:300px;height:60px;display:block;background:#444;color:#fff\" " + inner + "</a>";
}

// The upper link leaves the site and the lower one is relative to it, so one page offers both
// kinds of navigation.
const QByteArray kHome = "<!doctype html><html><head><title>Home</title></head><body style=\"background:#181818\">"
                         + block("outside", 0, "href=\"https://example.org/elsewhere\">Elsewhere")
                         + block("watch", 100, "href=\"/watch?v=Ab3_x-9QrZk\">Watch") + "</body></html>";

// A watch page whose player knows its video.
const QByteArray kPlayerPage =
    R"HTML(<!doctype html><html><head><title>Player</title></head><body>
<div id="movie_player"></div>
<script>
var current = { video_id: 'Ab3_x-9QrZk', title: '  Night Drive ', author: 'The Band' };
document.getElementById('movie_player').getVideoData = function () { return current; };
</script>)HTML"
    + block("push", 0, "href=\"#\" onclick=\"history.pushState({}, '', '/watch?v=Zz9_y-8PqRs'); return false;\">Next")
    + block("update", 100,
            "href=\"#\" onclick=\"current = { video_id: 'Zz9_y-8PqRs', title: 'Second Song', author: '' }; return "
            "false;\">Update")
    + "</body></html>";

// A watch page with no player, only its markup.
const QByteArray kMetaPage = R"HTML(<!doctype html><html><head><title>Meta</title>
<meta itemprop="videoId" content="Mm1_k-2LnOp">
<meta property="og:title" content="Meta &lt;b&gt;Song&lt;/b&gt;">
</head><body><ytd-watch-metadata><div id="channel-name"><a href="/c">  Meta Channel </a></div></ytd-watch-metadata>
</body></html>)HTML";

// A page that answers readings with something other than three strings.
const QByteArray kHostilePage = R"HTML(<!doctype html><html><head><title>Hostile</title></head><body>
<div id="movie_player"></div>
<script>
document.getElementById('movie_player').getVideoData = function () {
  return { video_id: 'Hh1_k-2LnOp', title: 'Song', author: 'Band' };
};
window.String = function () { return 42; };
</script></body></html>)HTML";

// A watch page whose player reports `id`, `title` and `author`, with `extra` markup.
QByteArray playerPage(const QByteArray &id, const QByteArray &title, const QByteArray &extra = {},
                      const QByteArray &author = "The Band")
{
    // The values go unescaped into single-quoted script strings, so a quote or a backslash in them
    // would break the page's script. `id` has to be the one in the page's address, because a
    // player that names another video is not taken as the selection.
    return "<!doctype html><html><head><title>Player</title></head><body><div id=\"movie_player\"></div><script>"
           "document.getElementById('movie_player').getVideoData = function () { return { video_id: '"
           + id + "', title: '" + title + "', author: '" + author + "' }; };</script>" + extra + "</body></html>";
}

bool webEngineMapped()
{
    // The kernel lists every library loaded into this process here, so the answer covers earlier
    // tests in the same process too. A file that cannot be opened counts as not mapped.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Collects Qt's warnings and worse for as long as it lives, so a test can demand that there were
// none. Qt takes a plain function as its handler, which is why the list is static. Two of these at
// once would share that list, and creating the second would empty it. Messages are not passed on
// to the earlier handler meanwhile.
class Warnings {
public:
    Warnings()
    {
        // The list outlives the object, so what an earlier test collected has to go first.
        s_messages.clear();
        m_previous = qInstallMessageHandler(record);
    }
    ~Warnings() { qInstallMessageHandler(m_previous); }
    static QStringList s_messages;

private:
    static void record(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // The kinds are named one by one because QtMsgType is not ordered by severity: QtInfoMsg
        // has a higher number than QtFatalMsg.
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_messages.append(message);
    }
    QtMessageHandler m_previous;
};
QStringList Warnings::s_messages;

// Records what the desktop was asked to open.
class ExternalOpener : public QObject {
    Q_OBJECT
public:
    ExternalOpener()
    {
        // Qt calls the slot by its name, so "open" has to match the slot below. The handlers hold
        // for the whole process; with them in place an outside link is recorded here and no real
        // browser is launched.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~ExternalOpener() override
    {
        // The registration must not outlast the object it points to.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The site must be answering before open() builds the view. Pages are registered under
        // path and query together, since the watch pages differ in nothing but their query.
        ASSERT_TRUE(m_site.start());
        m_site.setPage(QStringLiteral("/"), kHome);
        m_site.setPage(QStringLiteral("/watch?v=Ab3_x-9QrZk"), kPlayerPage);
        m_site.setPage(QStringLiteral("/watch?v=Mm1_k-2LnOp"), kMetaPage);
        m_site.setPage(QStringLiteral("/watch?v=Hh1_k-2LnOp"), kHostilePage);
    }

    // Builds and shows the window. Tests whose first load is meant to fail, or that look at the
    // sidebar alone, pass false and do not wait for the home page. A store passed in must outlive
    // m_view; with none, the fixture's own is used.
    void open(bool waitForHome = true, ManualDownloadsStore *store = nullptr)
    {
        m_view = std::make_unique<YouTubeBrowserView>(store ? store : &m_store);
        m_view->resize(1280, 820);
        m_view->show();
        m_view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get(), 10000));
        // Without a web view nothing else here can work, so the model's own reason is printed.
        ASSERT_TRUE(model()->webView()) << qPrintable(model()->unavailableReason());
        if (waitForHome) {
            ASSERT_TRUE(waitForPage(YouTubeVideo::homeURL()))
                << qPrintable(model()->url().toString()) << " loading " << model()->isLoading() << " "
                << qPrintable(model()->error().value_or(QString())) << " requests "
                << qPrintable(m_site.requests().join(u' '));
        }
    }

    YouTubeBrowserModel *model() const { return m_view->browser(); }

    bool waitForPage(const QUrl &url)
    {
        // Both conditions are needed: the address can change while the load is still running, and
        // before a navigation begins the old page is idle too. A page with a picture that stays
        // unanswered counts as loading, so this wait does not suit it.
        return QTest::qWaitFor(
            [&] { return model()->url().matches(url, QUrl::StripTrailingSlash) && !model()->isLoading(); }, kWaitMs);
    }

    // A real click into the page at a point of the page's own coordinates.
    void clickPage(QPoint point)
    {
        QWidget *view = model()->webView();
        // WebEngine takes its input in an inner widget that it sets as the view's focus proxy. A
        // click sent to the outer view would not reach the page.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
    }

    // Waits for `count` more page readings.
    bool waitForReadings(int count)
    {
        // The spy starts empty, so earlier readings do not count. Tests ask for two, because the
        // first to arrive may have been under way before the change they made.
        QSignalSpy readings(model(), &YouTubeBrowserModel::pageRead);
        return QTest::qWaitFor([&] { return readings.size() >= count; }, kWaitMs);
    }

    QString screenshot(const QString &name)
    {
        // A later run overwrites the picture of the same name. Whether the saving worked is not
        // checked, so a screenshot alone does not fail a test.
        const QString folder = QStringLiteral(CRATEWISE_TEST_OUTPUT) + QStringLiteral("/youtube-browser");
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name + QStringLiteral(".png");
        m_view->grab().save(path);
        return path;
    }

    // The page's colour in the middle of the web view, away from the fixtures' blocks.
    QColor pageColour() const
    {
        const QWidget *page = model()->webView();
        // The whole window is grabbed, so the middle of the web view is first mapped into the
        // window's coordinates. The blocks end at x 300 and y 160, well away from that point.
        return m_view->grab().toImage().pixelColor(page->mapTo(m_view.get(), page->rect().center()));
    }

    QString selectionTitle() const
    {
        // The label may show a shortened text, so the comparison uses the full one.
        return m_view->findChild<CWElidedLabel *>(QStringLiteral("selectionTitle"))->fullText();
    }
    QString selectionSubtitle() const
    {
        return m_view->findChild<CWElidedLabel *>(QStringLiteral("selectionSubtitle"))->fullText();
    }
    bool bannerShown() const { return m_view->findChild<QWidget *>(QStringLiteral("errorBanner"))->isVisible(); }

    // Members are destroyed in reverse order: the view goes first, then the store it was built on,
    // and the site last. Keep m_view below the other two.
    FixtureSite m_site;
    ManualDownloadsStore m_store;
    std::unique_ptr<YouTubeBrowserView> m_view;
};

} // namespace

TEST_F(BrowserWindowTest, WebEngineIsMappedOnlyOnceTheWindowOpensAndItsFirstViewWorks)
{
    // Holds only while no earlier test in this process has opened a window, since this looks at
    // the process as a whole.
    EXPECT_FALSE(webEngineMapped()) << "nothing before the browser opens";
    // Set up before the window opens, so that warnings from WebEngine's start count as well.
    Warnings warnings;
    open();
    EXPECT_TRUE(webEngineMapped());
    EXPECT_FALSE(model()->error());
    EXPECT_EQ(selectionTitle(), QStringLiteral("Find your next track"));
    EXPECT_EQ(selectionSubtitle(), QStringLiteral("Open a video, then choose Download audio."));
    EXPECT_FALSE(m_view->findChild<CWButton *>(QStringLiteral("downloadAudio"))->isEnabled());
    EXPECT_FALSE(m_view->findChild<CWButton *>(QStringLiteral("back"))->isEnabled());
    EXPECT_TRUE(m_site.requests().contains(QStringLiteral("/")));
    // Gives the page time to draw for the picture, and late warnings time to arrive before they
    // are checked.
    QTest::qWait(300);
    screenshot(QStringLiteral("home"));
    EXPECT_EQ(warnings.s_messages, QStringList());
}

TEST_F(BrowserWindowTest, OutsideLinkOpensExternallyOnceWithoutAnError)
{
    // In place before the window exists, so no link can reach the real desktop.
    ExternalOpener opener;
    open();
    QSignalSpy external(model(), &YouTubeBrowserModel::openedExternally);
    clickPage({150, 30});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !external.isEmpty(); }, kWaitMs));
    // The signal has come once by now; the extra half second is for a second opening, which the
    // comparison with a list of exactly one address would catch.
    QTest::qWait(500);
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/elsewhere"))});
    EXPECT_TRUE(model()->url().matches(YouTubeVideo::homeURL(), QUrl::StripTrailingSlash))
        << "the page stays where it was";
    EXPECT_FALSE(model()->error());
    EXPECT_FALSE(bannerShown());

    // A link inside the site loads in the window.
    clickPage({150, 130});
    ASSERT_TRUE(waitForPage(QUrl(QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk"))));
    EXPECT_TRUE(m_view->findChild<CWButton *>(QStringLiteral("back"))->isEnabled());
    // Still one: the link inside the site did not go to the desktop as well.
    EXPECT_EQ(opener.opened.size(), 1);
}

// An outside link on a video page goes to the desktop and leaves the page as it
// was: its selection, Download, and an error it shows all stay, not even for a
// moment cleared.
TEST_F(BrowserWindowTest, AnOutsideLinkLeavesTheSelectionAndTheErrorAsTheyWere)
{
    const QString watch = QStringLiteral("/watch?v=Oo1_k-2LnOp");
    const QString silent = QStringLiteral("/watch?v=Nn1_k-2LnOp");
    m_site.setPage(watch, playerPage("Oo1_k-2LnOp", "Outbound",
                                     block("outside", 0, "href=\"https://example.org/elsewhere\">Elsewhere")));
    // The site takes this request but leaves it unanswered, which later makes the load time out.
    m_site.setStalled(silent);
    ExternalOpener opener;
    Warnings warnings;
    open();
    auto *download = m_view->findChild<CWButton *>(QStringLiteral("downloadAudio"));
    // The model and the button are both asked, so a selection that had not reached Download would
    // not pass.
    const auto selected = [&] { return model()->selectedVideo().has_value() && download->isEnabled(); };

    // Every change of the selection (which Download follows) or the error from the click on.
    QSignalSpy selections(model(), &YouTubeBrowserModel::selectedVideoChanged);
    QSignalSpy errors(model(), &YouTubeBrowserModel::errorChanged);
    QSignalSpy external(model(), &YouTubeBrowserModel::openedExternally);
    // Runs the same click twice, once on a plain page and once under an error. Since it returns
    // nothing, the fatal assertions can be used inside it; they end this function and not the
    // test.
    const auto clickOutside = [&](const char *state) {
        SCOPED_TRACE(state);
        // The navigation that led here has emitted these signals too, so counting starts afresh
        // just before the click.
        selections.clear();
        errors.clear();
        external.clear();
        clickPage({150, 30});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !external.isEmpty(); }, kWaitMs));
        ASSERT_TRUE(waitForReadings(2)); // the page has been read since
        // The signals are counted because a value cleared and then set again would look the same
        // at the end.
        EXPECT_EQ(selections.size(), 0);
        EXPECT_EQ(errors.size(), 0);
        EXPECT_TRUE(selected());
        EXPECT_TRUE(
            model()->url().matches(QUrl(QStringLiteral("https://www.youtube.com") + watch), QUrl::StripTrailingSlash));
    };

    model()->navigate(QStringLiteral("https://www.youtube.com") + watch);
    // Waits for the selection and not for the end of loading, as the selection is what the click
    // must leave alone.
    ASSERT_TRUE(QTest::qWaitFor(selected, kWaitMs));
    clickOutside("selected");
    EXPECT_FALSE(model()->error());

    // A load that timed out leaves its error over the page still shown.
    model()->setLoadTimeout(3000);
    model()->navigate(QStringLiteral("https://www.youtube.com") + silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->error().has_value(); }, kWaitMs));
    // The selection is waited for, since it need not be there at the moment the error appears. The
    // address in the failure text tells which page the model believes it shows.
    ASSERT_TRUE(QTest::qWaitFor(selected, kWaitMs)) << qPrintable(model()->url().toString());
    clickOutside("with an error");
    EXPECT_EQ(model()->error(), YouTubeBrowserModel::kLoadFailedText);
    EXPECT_TRUE(bannerShown());

    // Two clicks in two states, and one opening for each.
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(warnings.s_messages, QStringList());
}

TEST_F(BrowserWindowTest, WatchPagesGiveTheSelectionTheirDataNames)
{
    Warnings warnings;
    open();
    // A short address without a scheme: the model has to complete it and arrive at the watch page.
    model()->navigate(QStringLiteral("youtu.be/Ab3_x-9QrZk"));
    ASSERT_TRUE(waitForPage(QUrl(QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    // The page's player reports the title with blanks around it, "  Night Drive ", so this also
    // checks the trimming.
    EXPECT_EQ(*model()->selectedVideo(),
              (YouTubeVideo{QStringLiteral("Ab3_x-9QrZk"), QStringLiteral("Night Drive"), QStringLiteral("The Band")}));
    EXPECT_EQ(selectionTitle(), QStringLiteral("Night Drive"));
    EXPECT_EQ(selectionSubtitle(), QStringLiteral("The Band · MP3 audio"));
    EXPECT_TRUE(m_view->findChild<CWButton *>(QStringLiteral("downloadAudio"))->isEnabled());
    screenshot(QStringLiteral("player-selection"));

    // The address moves on by script while the player still reports the old video.
    clickPage({150, 30});
    // The page changes its address through history.pushState, which loads nothing, so the test
    // waits for the query to change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->url().query() == u"v=Zz9_y-8PqRs"; }, kWaitMs));
    EXPECT_FALSE(model()->selectedVideo()) << "cleared as soon as the address names another video";
    // The address now names Zz9_y-8PqRs while the player still says Ab3_x-9QrZk. Two readings give
    // the model the chance to take the wrong one.
    ASSERT_TRUE(waitForReadings(2));
    EXPECT_FALSE(model()->selectedVideo()) << "a stale player is not taken";
    EXPECT_EQ(selectionTitle(), QStringLiteral("Find your next track"));

    // The lower block makes the player report the new video, so player and address agree again.
    clickPage({150, 130});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->selectedVideo(),
              (YouTubeVideo{QStringLiteral("Zz9_y-8PqRs"), QStringLiteral("Second Song"), QString()}));
    // The player gave an empty author, so the subtitle falls back to its general text.
    EXPECT_EQ(selectionSubtitle(), QStringLiteral("MP3 audio · Saves to Downloads"));

    // Markup only: the title is shown as text, never as markup.
    model()->navigate(QStringLiteral("https://www.youtube.com/watch?v=Mm1_k-2LnOp"));
    ASSERT_TRUE(waitForPage(QUrl(QStringLiteral("https://www.youtube.com/watch?v=Mm1_k-2LnOp"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    // The page writes &lt;b&gt; in its markup, which the browser decodes to <b>; those characters
    // must reach the label as they are. The blanks around the channel's name are dropped.
    EXPECT_EQ(*model()->selectedVideo(),
              (YouTubeVideo{QStringLiteral("Mm1_k-2LnOp"), QStringLiteral("Meta <b>Song</b>"),
                            QStringLiteral("Meta Channel")}));
    EXPECT_EQ(selectionTitle(), QStringLiteral("Meta <b>Song</b>"));
    // A page that sets no background of its own reads on the web's white.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageColour() == QColor(Qt::white); }, kWaitMs))
        << qPrintable(pageColour().name());
    screenshot(QStringLiteral("meta-selection"));

    // A page answering with anything but strings selects nothing.
    model()->navigate(QStringLiteral("https://www.youtube.com/watch?v=Hh1_k-2LnOp"));
    ASSERT_TRUE(waitForPage(QUrl(QStringLiteral("https://www.youtube.com/watch?v=Hh1_k-2LnOp"))));
    // No selection is also what one finds before the first reading, so the check means something
    // only after the page has been read.
    ASSERT_TRUE(waitForReadings(2));
    EXPECT_FALSE(model()->selectedVideo());
    EXPECT_EQ(warnings.s_messages, QStringList());
}

TEST_F(BrowserWindowTest, KilledRendererShowsTheTerminationTextAndReloadRecovers)
{
    open();
    model()->navigate(QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    const qint64 renderer = model()->renderProcessId();
    // Guards the kill below: process id 0 would signal this process's own group, and -1 nearly
    // every process it may signal.
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->error().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->error(), YouTubeBrowserModel::kTerminatedText);
    EXPECT_FALSE(model()->selectedVideo());
    EXPECT_TRUE(bannerShown());
    screenshot(QStringLiteral("renderer-terminated"));

    QTest::mouseClick(m_view->findChild<CWButton *>(QStringLiteral("bannerReload")), Qt::LeftButton);
    // The selection can come back only from a newly loaded page, so waiting for it covers the
    // reload as a whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    EXPECT_FALSE(model()->error());
    EXPECT_FALSE(bannerShown());
    // A different process id shows that a new renderer took over.
    EXPECT_NE(model()->renderProcessId(), renderer);
}

TEST_F(BrowserWindowTest, FailedFirstLoadShowsTheErrorAndReloadLoadsTheHomePage)
{
    // Set before the window opens, because the window asks for the home page by itself.
    m_site.setDropped(QStringLiteral("/"), true);
    // Does not wait for the home page, which cannot arrive here.
    open(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->error().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->error(), YouTubeBrowserModel::kLoadFailedText);
    EXPECT_TRUE(bannerShown());
    // The page that never loaded shows the window's colour, not a white sheet.
    const QColor window = m_view->palette().color(QPalette::Window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageColour() == window; }, kWaitMs))
        << qPrintable(pageColour().name()) << " instead of " << qPrintable(window.name());
    screenshot(QStringLiteral("load-failed"));

    // In a window tiled on half a 1366-px screen, and at the narrowest, the text
    // takes more lines and the button keeps its word.
    auto *text = m_view->findChild<QLabel *>(QStringLiteral("errorText"));
    auto *button = m_view->findChild<CWButton *>(QStringLiteral("bannerReload"));
    ASSERT_TRUE(text && button);
    // 683 is half of 1366; the second width is the smallest the view declares.
    for (const int width : {683, YouTubeBrowserView::kMinimumSize.width()}) {
        SCOPED_TRACE(width);
        m_view->resize(width, 820);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->width() == width; }, kWaitMs));
        // Lets the layout settle, because the width is set before the child widgets have their
        // final places.
        QTest::qWait(100);
        // Text and button may have different parents, so both are mapped into the window before
        // they are compared.
        const QRect textRect(text->mapTo(m_view.get(), QPoint()), text->size());
        const QRect buttonRect(button->mapTo(m_view.get(), QPoint()), button->size());
        // For a wrapping label, heightForWidth is the height its whole text needs at the present
        // width.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "its last line is cut";
        EXPECT_GE(button->width(), button->sizeHint().width()) << "its word is cut";
        EXPECT_FALSE(textRect.intersects(buttonRect));
        // The button may not reach past the right edge of the web view.
        EXPECT_LE(buttonRect.right(),
                  model()->webView()->mapTo(m_view.get(), QPoint()).x() + model()->webView()->width());
        screenshot(QStringLiteral("load-failed-%1").arg(width));
    }
    m_view->resize(1280, 820);

    // The site answers again from here on, so a new load can succeed.
    m_site.setDropped(QStringLiteral("/"), false);
    // The toolbar's reload this time, not the banner's. With no page loaded yet it has to fetch
    // the home page.
    QTest::mouseClick(m_view->findChild<CWButton *>(QStringLiteral("reload")), Qt::LeftButton);
    // The address is part of the condition, since an idle view without an error could also be an
    // empty one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !model()->isLoading() && !model()->error()
                   && model()->url().matches(YouTubeVideo::homeURL(), QUrl::StripTrailingSlash);
        },
        kWaitMs));
    EXPECT_FALSE(bannerShown());
}

TEST_F(BrowserWindowTest, OnlyAMainDocumentWithoutAnAnswerTimesOut)
{
    // Long enough for the page itself to load and be read, and still short enough to wait out in
    // full below.
    constexpr int kTimeoutMs = 8000;
    const QString slowPicture = QStringLiteral("/watch?v=Ss1_k-2LnOp");
    const QString silent = QStringLiteral("/watch?v=Nn1_k-2LnOp");
    m_site.setPage(slowPicture,
                   playerPage("Ss1_k-2LnOp", "Slow Picture", "<img src=\"/never.png\" width=\"40\" height=\"40\">"));
    // The picture belongs to the page but is not its main document, which is the difference this
    // test is about.
    m_site.setStalled(QStringLiteral("/never.png"));
    m_site.setStalled(silent);
    Warnings warnings;
    open();
    model()->setLoadTimeout(kTimeoutMs);

    // On screen and selected while one picture never comes: it stays so past the time-out.
    model()->navigate(QStringLiteral("https://www.youtube.com") + slowPicture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    // Once the site has seen this request, the load is known to hang on the picture and on nothing
    // earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_site.requests().contains(QStringLiteral("/never.png")); }, kWaitMs));
    // 9 seconds against a time-out of 8, so a time-out that wrongly counted the picture would have
    // struck.
    QTest::qWait(kTimeoutMs + 1000);
    EXPECT_TRUE(model()->isLoading()) << "the picture is still on its way";
    EXPECT_TRUE(model()->selectedVideo().has_value());
    EXPECT_EQ(selectionTitle(), QStringLiteral("Slow Picture"));
    EXPECT_FALSE(model()->error());
    EXPECT_FALSE(bannerShown());
    screenshot(QStringLiteral("slow-picture"));

    // A main document that never answers still times out.
    model()->navigate(QStringLiteral("https://www.youtube.com") + silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->error().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->error(), YouTubeBrowserModel::kLoadFailedText);
    EXPECT_TRUE(bannerShown());
    EXPECT_FALSE(model()->selectedVideo());
    // The request did reach the site, so the error comes from the missing answer.
    EXPECT_TRUE(m_site.requests().contains(silent));
    EXPECT_EQ(warnings.s_messages, QStringList());
}

TEST_F(BrowserWindowTest, SelectionTitleStaysTwoLinesAtEveryWidth)
{
    // Each round adds 20 bytes, or 21 once the number has two digits. The loop ends after 20
    // rounds at 410 bytes, 409 without the last blank.
    QByteArray title;
    for (int word = 0; title.size() < 400; ++word)
        title += "Extended Club Mix " + QByteArray::number(word) + " ";
    m_site.setPage(QStringLiteral("/watch?v=Ll1_k-2LnOp"), playerPage("Ll1_k-2LnOp", title));
    open();
    model()->navigate(QStringLiteral("https://www.youtube.com/watch?v=Ll1_k-2LnOp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    // The model keeps the whole title; shortening is left to the label.
    ASSERT_EQ(selectionTitle(), QString::fromUtf8(title).trimmed());

    // Counted as the label lays its text out at its own width.
    auto *label = m_view->findChild<QLabel *>(QStringLiteral("selectionTitle"));
    const QFontMetrics metrics(label->font());
    const auto linesShown = [&] {
        // Wraps the shown text at the label's own width, in a rectangle too tall to limit it, and
        // divides the height by the line spacing.
        return metrics.boundingRect(QRect(0, 0, label->width(), 100'000), Qt::TextWordWrap, label->text()).height()
               / metrics.lineSpacing();
    };
    QHash<int, qsizetype> shown;
    // First narrower, then wider than at the start, so the label has to shorten its text again and
    // also take text back.
    for (const int width : {1280, 1000, 1600}) {
        m_view->resize(width, 820);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->width() == width; }, kWaitMs));
        QTest::qWait(100);
        EXPECT_EQ(linesShown(), 2) << "at " << width;
        EXPECT_GE(label->height(), 2 * metrics.lineSpacing()) << "at " << width;
        // text() is the shortened text here. Its length must follow the width, or two lines could
        // also come from one fixed cut.
        shown[width] = label->text().size();
    }
    EXPECT_LT(shown[1000], shown[1280]);
    EXPECT_LT(shown[1280], shown[1600]);
    screenshot(QStringLiteral("long-title"));
}

TEST_F(BrowserWindowTest, SidebarRowsLiveThroughOtherItemsChanges)
{
    // "Fail…" IDs fail at once; the others report half-way and wait at their gate.
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    // The script runs once for each video. A failure is an error line and exit status 1; a success
    // names the finished file in its CRATEWISE_OUTPUT line.
    tool.setScenario(
        QStringLiteral(R"SH(case "$id" in Fail*) echo "ERROR: [youtube] $id: Video unavailable" >&2; exit 1;; esac
progress 50; gate
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
    ManualDownloadsStore store(tool.folder());
    open(false, &store);
    const auto video = [](const char *id, const char *title) {
        // The result is dereferenced unchecked, so the id has to be one that selection() accepts
        // for that address.
        return *YouTubeVideo::selection(YouTubeVideo::watchURL(QString::fromLatin1(id)), QString::fromLatin1(id),
                                        QString::fromLatin1(title), QString());
    };
    const YouTubeVideo slow = video("Slow_aaaaa1", "Slow Song");
    const YouTubeVideo failing = video("Fail_bbbbb2", "Failing Song");
    // Finds the row by the video id it carries, passing over hidden rows, and returns null when
    // there is none. It searches anew on each call, so a rebuilt row shows up as a different
    // pointer.
    const auto rowOf = [&](const YouTubeVideo &v) -> QWidget * {
        for (QWidget *row : m_view->findChildren<QWidget *>(QStringLiteral("downloadRow"))) {
            if (row->property("videoID").toString() == v.id && row->isVisibleTo(m_view.get()))
                return row;
        }
        return nullptr;
    };

    store.download(slow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.started(slow.id); }, kWaitMs));
    // Becomes null if the sidebar deletes the row, so a row that was replaced cannot go unnoticed.
    const QPointer<QWidget> slowRow = rowOf(slow);
    ASSERT_TRUE(slowRow);
    const QPointer<AudioDownloadProgressView> bar = slowRow->findChild<AudioDownloadProgressView *>();
    ASSERT_TRUE(bar);
    // The bar is tested first, because it could be deleted while the wait runs the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar && bar->progress() > 0; }, kWaitMs)) << "progress reaches the bar";
    screenshot(QStringLiteral("download-progress"));

    store.download(failing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.item(failing)->state.kind == ManualDownload::State::Kind::failed; },
                                kWaitMs));
    // The store has its new state by now; this gives the sidebar time to follow.
    QTest::qWait(100);
    const QPointer<QWidget> failingRow = rowOf(failing);
    ASSERT_TRUE(failingRow);
    EXPECT_EQ(rowOf(slow), slowRow.data()) << "the other row is kept";
    EXPECT_TRUE(bar) << "with its bar";
    // y grows downwards, so the smaller value is the higher row.
    EXPECT_LT(failingRow->y(), slowRow->y()) << "newest first";
    EXPECT_EQ(m_view->findChild<QLabel *>(QStringLiteral("downloadsCount"))->text(), QStringLiteral("2"));

    // The slow one ends saved; the failed row stays.
    tool.openGate(slow.id);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return store.item(slow)->state.kind == ManualDownload::State::Kind::saved; }, kWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(rowOf(failing), failingRow.data());
    EXPECT_EQ(rowOf(slow), slowRow.data()) << "a row outlives its own changes too";
    ASSERT_TRUE(slowRow->findChild<CWButton *>(QStringLiteral("rowShowInFolder")));
    screenshot(QStringLiteral("downloads-sidebar"));

    // Retrying the failed one by its own button leaves the saved row alone.
    auto *retry = failingRow->findChild<CWButton *>(QStringLiteral("rowRetry"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    // Not downloading is true even before the click takes effect, so the second run has to be
    // counted as well. It fails like the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.runs().count(failing.id) == 2 && !store.isDownloading(failing.id); },
                                kWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(rowOf(slow), slowRow.data());
    EXPECT_EQ(rowOf(failing), failingRow.data());
    // The store and the tool are locals and go before the fixture's members, so the view on that
    // store has to go first.
    m_view.reset();
}

// A title with no place to break stays in the sidebar's column on every row,
// broken inside the word and elided past three lines; the selection's subtitle
// is one line, elided.
TEST_F(BrowserWindowTest, AnUnbreakableTitleStaysInTheSidebarsColumn)
{
    // "Fail…" IDs fail at once; "Slow…" ones wait half-way.
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(
        QStringLiteral(R"SH(case "$id" in Fail*) echo "ERROR: [youtube] $id: Video unavailable" >&2; exit 1;; esac
case "$id" in Slow*) progress 50; gate;; esac
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
    // 45 characters without a blank, which should fit in three lines. Repeated five times below it
    // has 225, which should not.
    const QByteArray unbreakable = "Artist_-_Song_(Official_Music_Video)_HD_1080p";
    // 150 characters, meant to overflow the subtitle's single line even in the widest window.
    const QByteArray channel = QByteArray("The Official Artist Channel of Artist and Friends ").repeated(3);
    m_site.setPage(QStringLiteral("/watch?v=Ub1_k-2LnOp"), playerPage("Ub1_k-2LnOp", unbreakable, {}, channel));
    ManualDownloadsStore store(tool.folder());
    open(true, &store);
    model()->navigate(QStringLiteral("https://www.youtube.com/watch?v=Ub1_k-2LnOp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));

    const auto video = [](const char *id, const QByteArray &title) {
        return *YouTubeVideo::selection(YouTubeVideo::watchURL(QString::fromLatin1(id)), QString::fromLatin1(id),
                                        QString::fromUtf8(title), QString());
    };
    const YouTubeVideo saved = video("Save_aaaaa1", unbreakable);
    const YouTubeVideo failed = video("Fail_bbbbb2", unbreakable);
    const YouTubeVideo slow = video("Slow_ccccc3", unbreakable);
    const YouTubeVideo longest = video("Save_ddddd4", unbreakable.repeated(5));
    // Together these give the sidebar two saved rows, a failed one and one in progress, so the
    // parts of all three states are measured.
    for (const YouTubeVideo &v : {saved, failed, slow, longest})
        store.download(v);
    using Kind = ManualDownload::State::Kind;
    // The slow download is waited for only until it starts, as it stays half-way until its gate
    // opens.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return store.item(saved)->state.kind == Kind::saved && store.item(longest)->state.kind == Kind::saved
                   && store.item(failed)->state.kind == Kind::failed && tool.started(slow.id);
        },
        kWaitMs));

    auto *list = m_view->findChild<QScrollArea *>(QStringLiteral("downloadsList"));
    ASSERT_TRUE(list);
    auto *subtitle = m_view->findChild<QLabel *>(QStringLiteral("selectionSubtitle"));
    ASSERT_TRUE(subtitle);
    for (const int width : {1280, YouTubeBrowserView::kMinimumSize.width()}) {
        SCOPED_TRACE(width);
        m_view->resize(width, 820);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->width() == width; }, kWaitMs));
        QTest::qWait(100);
        QWidget *column = list->viewport();
        // A list wider than its viewport would be cut off or need sideways scrolling.
        EXPECT_LE(list->widget()->width(), column->width());
        for (QWidget *part : list->widget()->findChildren<QWidget *>()) {
            // Measures the visible labels, buttons and progress bars. Other widgets are left out,
            // as they may be mere containers.
            if (!part->isVisibleTo(list->widget())
                || !(qobject_cast<QLabel *>(part) || qobject_cast<QAbstractButton *>(part)
                     || qobject_cast<AudioDownloadProgressView *>(part)))
                continue;
            const QRect rect(part->mapTo(column, QPoint(0, 0)), part->size());
            // QRect::right() is left plus width minus 1: a part that fills a 200-pixel column ends
            // at 199 and still passes.
            EXPECT_TRUE(rect.left() >= 0 && rect.right() < column->width())
                << part->objectName().toStdString() << " '" << part->property("text").toString().toStdString()
                << "' spans " << rect.left() << ".." << rect.right() << " of " << column->width();
        }
        for (auto *title : list->widget()->findChildren<CWElidedLabel *>(QStringLiteral("rowTitle"))) {
            SCOPED_TRACE(title->fullText().size());
            // 45 is not greater than 45, so the plain titles must be whole; 225 is, so the long
            // one must be shortened.
            EXPECT_EQ(title->isElided(), title->fullText().size() > unbreakable.size());
            EXPECT_LE(title->height(), 3 * title->fontMetrics().lineSpacing());
        }
        // Less than two line spacings leaves room for one line only.
        EXPECT_LT(subtitle->height(), 2 * subtitle->fontMetrics().lineSpacing());
        // 0x2026 is the ellipsis character that marks a shortened text.
        EXPECT_TRUE(subtitle->text().contains(QChar(0x2026))) << subtitle->text().toStdString();
        screenshot(QStringLiteral("unbreakable-title-%1").arg(width));
    }
    // Lets the waiting run finish before the store and the tool go.
    tool.openGate(slow.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isDownloading(slow.id); }, kWaitMs));
    m_view.reset();
}

// The DJ moved a manual download's copy out of Downloads, and a guest's request
// of another video with the same title took its name. The sidebar no longer
// calls that file the download's, whether the window opens again or the DJ
// asks to see the file; Retry saves the video's own audio again, beside the
// other song.
TEST_F(BrowserWindowTest, AManualCopyCountsOnlyWhileItIsThatVideosAudio)
{
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    // Hands out the audio prepared for that id, so the bytes of a saved file tell whose it is.
    tool.setScenario(QStringLiteral(R"SH(cp "$here/$id.mp3" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
    struct Case {
        const char *name;
        const char *mine;
        const char *guests;
        const char *title;
        bool byShowInFolder; // else the window opens again
    };
    const Case cases[] = {
        {"the window opens again", "Mine_aaaaa1", "Gues_aaaaa1", "Intro", false},
        {"Show in Folder", "Mine_bbbbb2", "Gues_bbbbb2", "Outro", true},
    };
    // Each video is a tone of its own.
    int frequency = 330;
    for (const Case &c : cases) {
        for (const char *id : {c.mine, c.guests}) {
            // The four files get 440, 550, 660 and 770 Hz, so no two have the same sound.
            frequency += 110;
            ASSERT_TRUE(
                AudioFixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("sine=frequency=%1:duration=1").arg(frequency),
                                       tool.folder() + u'/' + QString::fromLatin1(id) + QStringLiteral(".mp3")}));
        }
    }
    const auto audioOf = [&](const char *id) {
        return AudioFixtures::readFile(tool.folder() + u'/' + QString::fromLatin1(id) + QStringLiteral(".mp3"));
    };
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QTemporaryDir elsewhere;
    ManualDownloadsStore store(tool.folder());
    YouTubeAudioEngine console(tool.folder()); // a console's, for the guest's request
    // Set up once for both cases, so it also shows that neither of them revealed a file.
    QSignalSpy reveals(&store, &ManualDownloadsStore::revealFileRequested);
    open(false, &store);
    const auto rowOf = [&](const YouTubeVideo &v) -> QWidget * {
        for (QWidget *row : m_view->findChildren<QWidget *>(QStringLiteral("downloadRow"))) {
            if (row->property("videoID").toString() == v.id && row->isVisibleTo(m_view.get()))
                return row;
        }
        return nullptr;
    };
    // The text of a part of the row as it shows now.
    const auto shown = [&](const YouTubeVideo &v, const char *part) {
        // Looks the row up on each call, because opening the window again builds new rows. A
        // missing row or a hidden label gives an empty text, which the waits treat as not there
        // yet.
        QWidget *row = rowOf(v);
        for (QLabel *label : row ? row->findChildren<QLabel *>(QString::fromLatin1(part)) : QList<QLabel *>()) {
            if (label->isVisibleTo(row))
                return label->text();
        }
        return QString();
    };
    // Clicks the visible button of that name and reports whether there was one, so the caller can
    // stop the test if not.
    const auto click = [&](const YouTubeVideo &v, const char *button) {
        QWidget *row = rowOf(v);
        for (CWButton *candidate :
             row ? row->findChildren<CWButton *>(QString::fromLatin1(button)) : QList<CWButton *>()) {
            if (candidate->isVisibleTo(row)) {
                QTest::mouseClick(candidate, Qt::LeftButton);
                return true;
            }
        }
        return false;
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = QString::fromLatin1(c.title);
        const YouTubeVideo mine = *YouTubeVideo::selection(YouTubeVideo::watchURL(QString::fromLatin1(c.mine)),
                                                           QString::fromLatin1(c.mine), title, QString());
        const QString copy = downloads + u'/' + title + QStringLiteral(".mp3");
        store.download(mine);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown(mine, "rowStatus") == QStringLiteral("Saved to Downloads"); }, kWaitMs));
        // The file is named after the title, as in Intro.mp3, which is what lets another video of
        // that title take its place.
        ASSERT_EQ(store.item(mine)->state.path, copy);

        // Out of Downloads; then a guest's request of another video of that title is saved under the name.
        ASSERT_TRUE(QFile::rename(copy, elsewhere.filePath(title + QStringLiteral(".mp3"))));
        const QueueCard request =
            AudioFixtures::card(YouTubeVideo::watchURL(QString::fromLatin1(c.guests)).toString(), title);
        console.prepare(request, false);
        // Waits for this exact path, which proves that the guest's song took the freed name and
        // was not saved under another.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return console.downloadsCopyStatus(request) == DownloadsCopyStatus::saved(copy); }, kWaitMs));
        // Both songs have had this path, so the content has to show whose file is there now.
        ASSERT_EQ(AudioFixtures::readFile(copy), audioOf(c.guests));

        if (c.byShowInFolder) {
            ASSERT_TRUE(click(mine, "rowShowInFolder"));
        } else {
            // The old window goes before the new one is built. The store stays, so the new window
            // starts from an item still recorded as saved.
            m_view.reset();
            open(false, &store);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown(mine, "rowStatus") == QStringLiteral("Download failed"); }, kWaitMs))
            << "the row shows " << shown(mine, "rowStatus").toStdString();
        // The message tells a replaced file apart from a download that really failed.
        EXPECT_EQ(shown(mine, "rowMessage"), ManualDownloadsStore::kReplacedMessage);
        EXPECT_EQ(reveals.size(), 0) << "the other song's file was shown";

        ASSERT_TRUE(click(mine, "rowRetry"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown(mine, "rowStatus") == QStringLiteral("Saved to Downloads"); }, kWaitMs));
        const QString saved = store.item(mine)->state.path;
        // Intro.mp3 belongs to the guest's song now, so the new copy becomes "Intro 2.mp3".
        EXPECT_EQ(saved, downloads + u'/' + title + QStringLiteral(" 2.mp3"));
        EXPECT_EQ(AudioFixtures::readFile(saved), audioOf(c.mine));
        EXPECT_EQ(AudioFixtures::readFile(copy), audioOf(c.guests)) << "the other song's file was touched";
    }
    m_view.reset();
}

TEST_F(BrowserWindowTest, WebEngineKeepsItsStorageInTheProfileFolder)
{
    // The folders are settled when WebEngine starts, so changing them later in the same process
    // would prove nothing.
    if (webEngineMapped())
        GTEST_SKIP() << "WebEngine already started in this process, with other folders";
    // Left in the harness's throw-away home: WebEngine keeps writing there for the process.
    QTemporaryDir home(QDir::homePath() + QStringLiteral("/storage-XXXXXX"));
    home.setAutoRemove(false);
    ASSERT_TRUE(home.isValid());
    // All four are set before the window opens, so that data, cache and settings alike lead into
    // the new home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    open();
    model()->navigate(QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    m_view.reset();
    // Leaves WebEngine time to finish writing after the view has gone.
    QTest::qWait(500);

    const QStringList profileFolders{home.path() + QStringLiteral("/.local/share/Cratewise/Browser"),
                                     home.path() + QStringLiteral("/.cache/Cratewise/Browser")};
    EXPECT_FALSE(QDir(profileFolders[0]).isEmpty()) << "the profile's storage is in this home";
    QStringList strays;
    // The Hidden flag is needed because .local, .cache and .config start with a dot and would be
    // skipped without it.
    QDirIterator folders(home.path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString path = folders.next();
        // The added slash keeps a neighbour whose name merely begins with Browser from passing as
        // part of the profile.
        const bool inProfile = std::any_of(profileFolders.begin(), profileFolders.end(),
                                           [&](const QString &folder) { return path.startsWith(folder + u'/'); });
        // A QtWebEngine folder inside the profile is expected; one anywhere else in this home
        // means that storage was written outside it.
        if (folders.fileName() == u"QtWebEngine" && !inProfile)
            strays.append(path);
    }
    EXPECT_EQ(strays, QStringList());
}

#include "BrowserWindowTests.moc"
