#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QTest>

#include "Audio/AudioPlayerInspector.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Console/GuestCountView.h"
#include "Console/ModeToggleView.h"
#include "Console/QueueView.h"
#include "DesignSystem/Colors.h"
#include "Home/HomeView.h"
#include "Home/SessionRowView.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Support/FakeCratewiseService.h"
#include "Support/Screenshots.h"
#include "YouTube/YouTubeBrowserView.h"

// The console, the home and the browser in a half-screen tile of a 1366-px-wide
// screen, and at their narrowest (such a tile less a window frame), their
// content still laid out.

namespace {

constexpr int kTileWidths[] = {683, 670};
constexpr int kTileHeight = 760;
const QString kEmail = QStringLiteral("dj@example.com");

std::string text(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

struct Control {
    std::string what;
    QWidget *widget;
    // Shown at its full size (a button's words); else it may shrink to its smallest.
    bool whole = true;
};

// Each of `controls` inside `view` whole: no smaller than its own smallest size
// (a button: its words) and over none of the others but those it sits in.
void expectControlsWhole(QWidget *view, const std::vector<Control> &controls)
{
    std::vector<std::tuple<std::string, QWidget *, QRect>> placed;
    for (const Control &control : controls) {
        SCOPED_TRACE(control.what);
        ASSERT_NE(control.widget, nullptr);
        EXPECT_TRUE(control.widget->isVisibleTo(view));
        const QRect rect(control.widget->mapTo(view, QPoint(0, 0)), control.widget->size());
        EXPECT_TRUE(view->rect().contains(rect)) << text(rect) << " in " << text(view->rect());
        const QSize smallest = control.whole
                                   ? control.widget->sizeHint()
                                   : control.widget->minimumSizeHint().expandedTo(control.widget->minimumSize());
        EXPECT_GE(rect.width(), smallest.width()) << "cut to " << text(rect);
        for (const auto &[other, otherWidget, otherRect] : placed) {
            if (otherWidget->isAncestorOf(control.widget))
                continue;
            EXPECT_FALSE(rect.intersects(otherRect)) << text(rect) << " over " << other << " at " << text(otherRect);
        }
        placed.emplace_back(control.what, control.widget, rect);
    }
}

// Shows `view` at each of the tile's widths, keeps a screenshot of it, and checks
// that it can be that narrow and takes that size, with each of `controls` whole.
void expectLaidOutInTheTile(QWidget *view, const QString &screenshot, const std::vector<Control> &controls)
{
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 10000));
    for (const int width : kTileWidths) {
        SCOPED_TRACE(width);
        EXPECT_LE(view->minimumWidth(), width);
        view->resize(width, kTileHeight);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->width() == width; }, 10000))
            << "the view keeps " << view->width() << " px";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_LE(view->minimumSizeHint().width(), width);
        EXPECT_TRUE(Screenshots::save(view, QStringLiteral("half-screen-tile"),
                                      QStringLiteral("%1-%2.png").arg(screenshot).arg(width)));
        expectControlsWhole(view, controls);
    }
}

template <typename T>
T *named(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

class HalfScreenTile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("Nova"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
    }

    FakeCratewiseService service;
};

} // namespace

TEST_F(HalfScreenTile, TheConsoleFitsWithItsToolbarQueueAndPlayer)
{
    service.setConsoleNeedsSignIn(false);
    const QString token = service.addEvent(kEmail, QStringLiteral("Rooftop Gala at the Riverside Ballroom"));
    service.addRequest(token, QStringLiteral("not-a-video-one"), QStringLiteral("A song with a rather long title"),
                       QStringLiteral("Artist"), QStringLiteral("4"));
    PairedSession session{
        service.baseUrl(), token, QStringLiteral("Rooftop Gala at the Riverside Ballroom"), QStringLiteral("KX42"), {}};
    ConsoleView console(session, [] {});
    CWColor::setWindowAppearance(&console, Appearance::dark);
    console.resize(kTileWidths[0], kTileHeight);
    console.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.queueView()->selectedTrack().has_value(); }, 10000));
    expectLaidOutInTheTile(&console, QStringLiteral("console"),
                           {{"Events", named<QAbstractButton>(&console, "events")},
                            {"event name", named<QWidget>(&console, "eventName"), false},
                            {"mode", console.modeToggle(), false},
                            {"guests", console.guestCount()},
                            {"YouTube", named<QWidget>(&console, "youtubeBrowserButton")},
                            {"End event", named<QAbstractButton>(&console, "endEvent")},
                            {"queue", console.queueView(), false},
                            {"player", console.inspector(), false},
                            {"audio state", named<QWidget>(&console, "audioStateSymbol")},
                            {"open on YouTube", named<QAbstractButton>(&console, "openYouTube")}});
    console.disappear();
}

TEST_F(HalfScreenTile, TheHomeFitsWithItsHeaderAndEvents)
{
    service.addEvent(kEmail, QStringLiteral("Rooftop Gala at the Riverside Ballroom"));
    // A past event's row has more controls.
    service.addEvent(kEmail, QStringLiteral("Spring Gala at the Old Harbour Warehouse"), QStringLiteral("per_table"),
                     QDateTime::currentDateTimeUtc().addSecs(-3600));
    HomeView home(
        AccountSession::make(service.baseUrl(), QStringLiteral("Nova"), kEmail), [](const PairedSession &) {},
        [](const AccountSession &) {}, [] {});
    CWColor::setWindowAppearance(&home, Appearance::dark);
    home.resize(kTileWidths[0], kTileHeight);
    home.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<SessionRowView *> rows = home.findChildren<SessionRowView *>();
            return rows.size() == 2 && std::all_of(rows.begin(), rows.end(), [&](const SessionRowView *row) {
                       return row->isVisibleTo(&home);
                   });
        },
        10000));
    std::vector<Control> controls;
    for (QAbstractButton *button : home.findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(&home) && !button->objectName().isEmpty())
            controls.push_back({button->objectName().toStdString(), button});
    }
    expectLaidOutInTheTile(&home, QStringLiteral("home"), controls);
}

TEST_F(HalfScreenTile, TheBrowserFitsWithItsSearchSelectionAndDownloads)
{
    YouTubeBrowserView browser(nullptr);
    CWColor::setWindowAppearance(&browser, Appearance::dark);
    expectLaidOutInTheTile(&browser, QStringLiteral("browser"),
                           {{"back", named<QWidget>(&browser, "back")},
                            {"forward", named<QWidget>(&browser, "forward")},
                            {"reload", named<QWidget>(&browser, "reload")},
                            {"search field", named<QLineEdit>(&browser, "searchField"), false},
                            {"Search", named<QWidget>(&browser, "searchButton")},
                            {"selection", named<QWidget>(&browser, "selectionTitle"), false},
                            {"Download audio", named<QWidget>(&browser, "downloadAudio")},
                            {"downloads", named<QWidget>(&browser, "downloadsSidebar"), false}});
}
