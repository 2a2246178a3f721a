#include <csignal>

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "DesignSystem/Components/CWButton.h"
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
    return "<a id=\"" + QByteArray(id) + "\" style=\"position:fixed;left:0;top:" + QByteArray::number(top)
           + "px;width:300px;height:60px;display:block;background:#444;color:#fff\" " + inner + "</a>";
}

const QByteArray kHome = "<!doctype html><html><head><title>Home</title></head><body style=\"background:#181818\">"
                         + block("outside", 0, "href=\"https://example.org/elsewhere\">Elsewhere")
                         + block("watch", 100, "href=\"/watch?v=Ab3_x-9QrZk\">Watch") + "</body></html>";

// A watch page whose player knows its video.
const QByteArray kPlayerPage = R"HTML(<!doctype html><html><head><title>Player</title></head><body>
<div id="movie_player"></div>
<script>
var current = { video_id: 'Ab3_x-9QrZk', title: '  Night Drive ', author: 'The Band' };
document.getElementById('movie_player').getVideoData = function () { return current; };
</script>)HTML" + block("push", 0, "href=\"#\" onclick=\"history.pushState({}, '', '/watch?v=Zz9_y-8PqRs'); return false;\">Next")
                                + block("update", 100, "href=\"#\" onclick=\"current = { video_id: 'Zz9_y-8PqRs', title: 'Second Song', author: '' }; return false;\">Update")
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

bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

class Warnings {
public:
    Warnings() { s_messages.clear(); m_previous = qInstallMessageHandler(record); }
    ~Warnings() { qInstallMessageHandler(m_previous); }
    static QStringList s_messages;

private:
    static void record(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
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
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~ExternalOpener() override
    {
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
        ASSERT_TRUE(m_site.start());
        m_site.setPage(QStringLiteral("/"), kHome);
        m_site.setPage(QStringLiteral("/watch?v=Ab3_x-9QrZk"), kPlayerPage);
        m_site.setPage(QStringLiteral("/watch?v=Mm1_k-2LnOp"), kMetaPage);
        m_site.setPage(QStringLiteral("/watch?v=Hh1_k-2LnOp"), kHostilePage);
    }

    void open(bool waitForHome = true)
    {
        m_view = std::make_unique<YouTubeBrowserView>(&m_store);
        m_view->resize(1280, 820);
        m_view->show();
        m_view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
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
        return QTest::qWaitFor([&] { return model()->url().matches(url, QUrl::StripTrailingSlash) && !model()->isLoading(); }, kWaitMs);
    }

    // A real click into the page at a point of the page's own coordinates.
    void clickPage(QPoint point)
    {
        QWidget *view = model()->webView();
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
    }

    // Waits for `count` more page readings.
    bool waitForReadings(int count)
    {
        QSignalSpy readings(model(), &YouTubeBrowserModel::pageRead);
        return QTest::qWaitFor([&] { return readings.size() >= count; }, kWaitMs);
    }

    QString screenshot(const QString &name)
    {
        const QString folder = QStringLiteral(CRATEWISE_TEST_OUTPUT) + QStringLiteral("/youtube-browser");
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name + QStringLiteral(".png");
        m_view->grab().save(path);
        return path;
    }

    QString selectionTitle() const { return m_view->findChild<QLabel *>(QStringLiteral("selectionTitle"))->text(); }
    QString selectionSubtitle() const
    {
        return m_view->findChild<QLabel *>(QStringLiteral("selectionSubtitle"))->text();
    }
    bool bannerShown() const { return m_view->findChild<QWidget *>(QStringLiteral("errorBanner"))->isVisible(); }

    FixtureSite m_site;
    ManualDownloadsStore m_store;
    std::unique_ptr<YouTubeBrowserView> m_view;
};

} // namespace

TEST_F(BrowserWindowTest, WebEngineIsMappedOnlyOnceTheWindowOpensAndItsFirstViewWorks)
{
    EXPECT_FALSE(webEngineMapped()) << "nothing before the browser opens";
    Warnings warnings;
    open();
    EXPECT_TRUE(webEngineMapped());
    EXPECT_FALSE(model()->error());
    EXPECT_EQ(selectionTitle(), QStringLiteral("Find your next track"));
    EXPECT_EQ(selectionSubtitle(), QStringLiteral("Open a video, then choose Download audio."));
    EXPECT_FALSE(m_view->findChild<CWButton *>(QStringLiteral("downloadAudio"))->isEnabled());
    EXPECT_FALSE(m_view->findChild<CWButton *>(QStringLiteral("back"))->isEnabled());
    EXPECT_TRUE(m_site.requests().contains(QStringLiteral("/")));
    QTest::qWait(300);
    screenshot(QStringLiteral("home"));
    EXPECT_EQ(warnings.s_messages, QStringList());
}

TEST_F(BrowserWindowTest, OutsideLinkOpensExternallyOnceWithoutAnError)
{
    ExternalOpener opener;
    open();
    QSignalSpy external(model(), &YouTubeBrowserModel::openedExternally);
    clickPage({150, 30});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !external.isEmpty(); }, kWaitMs));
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
    EXPECT_EQ(opener.opened.size(), 1);
}

TEST_F(BrowserWindowTest, WatchPagesGiveTheSelectionTheirDataNames)
{
    Warnings warnings;
    open();
    model()->navigate(QStringLiteral("youtu.be/Ab3_x-9QrZk"));
    ASSERT_TRUE(waitForPage(QUrl(QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->selectedVideo(),
              (YouTubeVideo{QStringLiteral("Ab3_x-9QrZk"), QStringLiteral("Night Drive"), QStringLiteral("The Band")}));
    EXPECT_EQ(selectionTitle(), QStringLiteral("Night Drive"));
    EXPECT_EQ(selectionSubtitle(), QStringLiteral("The Band · MP3 audio"));
    EXPECT_TRUE(m_view->findChild<CWButton *>(QStringLiteral("downloadAudio"))->isEnabled());
    screenshot(QStringLiteral("player-selection"));

    // The address moves on by script while the player still reports the old video.
    clickPage({150, 30});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->url().query() == u"v=Zz9_y-8PqRs"; }, kWaitMs));
    EXPECT_FALSE(model()->selectedVideo()) << "cleared as soon as the address names another video";
    ASSERT_TRUE(waitForReadings(2));
    EXPECT_FALSE(model()->selectedVideo()) << "a stale player is not taken";
    EXPECT_EQ(selectionTitle(), QStringLiteral("Find your next track"));

    clickPage({150, 130});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->selectedVideo(),
              (YouTubeVideo{QStringLiteral("Zz9_y-8PqRs"), QStringLiteral("Second Song"), QString()}));
    EXPECT_EQ(selectionSubtitle(), QStringLiteral("MP3 audio · Saves to Downloads"));

    // Markup only: the title is shown as text, never as markup.
    model()->navigate(QStringLiteral("https://www.youtube.com/watch?v=Mm1_k-2LnOp"));
    ASSERT_TRUE(waitForPage(QUrl(QStringLiteral("https://www.youtube.com/watch?v=Mm1_k-2LnOp"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->selectedVideo(), (YouTubeVideo{QStringLiteral("Mm1_k-2LnOp"), QStringLiteral("Meta <b>Song</b>"),
                                                       QStringLiteral("Meta Channel")}));
    EXPECT_EQ(selectionTitle(), QStringLiteral("Meta <b>Song</b>"));
    screenshot(QStringLiteral("meta-selection"));

    // A page answering with anything but strings selects nothing.
    model()->navigate(QStringLiteral("https://www.youtube.com/watch?v=Hh1_k-2LnOp"));
    ASSERT_TRUE(waitForPage(QUrl(QStringLiteral("https://www.youtube.com/watch?v=Hh1_k-2LnOp"))));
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
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->error().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->error(), YouTubeBrowserModel::kTerminatedText);
    EXPECT_FALSE(model()->selectedVideo());
    EXPECT_TRUE(bannerShown());
    screenshot(QStringLiteral("renderer-terminated"));

    QTest::mouseClick(m_view->findChild<CWButton *>(QStringLiteral("bannerReload")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->selectedVideo().has_value(); }, kWaitMs));
    EXPECT_FALSE(model()->error());
    EXPECT_FALSE(bannerShown());
    EXPECT_NE(model()->renderProcessId(), renderer);
}

TEST_F(BrowserWindowTest, FailedFirstLoadShowsTheErrorAndReloadLoadsTheHomePage)
{
    m_site.setDropped(QStringLiteral("/"), true);
    open(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model()->error().has_value(); }, kWaitMs));
    EXPECT_EQ(*model()->error(), YouTubeBrowserModel::kLoadFailedText);
    EXPECT_TRUE(bannerShown());
    screenshot(QStringLiteral("load-failed"));

    m_site.setDropped(QStringLiteral("/"), false);
    QTest::mouseClick(m_view->findChild<CWButton *>(QStringLiteral("reload")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model()->isLoading() && !model()->error()
                                             && model()->url().matches(YouTubeVideo::homeURL(), QUrl::StripTrailingSlash); }, kWaitMs));
    EXPECT_FALSE(bannerShown());
}

#include "BrowserWindowTests.moc"
