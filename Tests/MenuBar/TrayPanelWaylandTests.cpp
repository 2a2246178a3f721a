#include <gtest/gtest.h>

#include <functional>

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "Audio/AudioCache.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Console/MixerFileDragSource.h"
#include "Console/LiveRequestsHub.h"
#include "MenuBar/MenuBarRequestRow.h"
#include "MenuBar/MenuBarRequestsView.h"
#include "Desktop/DesktopIntegration.h"
#include "Support/RealPointerInput.h"
#include "Support/VirtualClock.h"
#include "Support/WaylandSeatInput.h"

// The tray panel on the harness's Wayland compositor, under real input on its
// seat: a drag from a row is the compositor's own, as on a desktop.

namespace {

constexpr int kWaitMs = 10'000;

// A main window with the File menu entry that opens the panel.
struct StandInWindow {
    explicit StandInWindow(DesktopIntegration &desktop)
    {
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Show Requests"), &window, [&] {
            desktop.showPanelFrom(&window);
        });
        window.setCentralWidget(new QWidget);
        window.resize(600, 400);
        window.show();
    }
    QMainWindow window;
};

} // namespace

// A drag from a row to elsewhere on the screen runs with the panel up, whether
// it came from the tray or from a window's File menu, and the panel is still up
// after the drop; a click elsewhere closes it, and so does Escape.
TEST(WaylandTrayPanel, ADragFromARowKeepsThePanelUp)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_TRUE(WaylandSeatInput::useCompositorSeat());
    const QString id = QStringLiteral("Ca4ed_x-9Qb");
    ASSERT_TRUE(AudioFixtures::makeTone(*AudioCache::videoFolder(id) + QLatin1Char('/') + id + QStringLiteral(".mp3")));
    LiveRequestsHub hub{LiveRequestsHub::Dependencies{std::make_shared<VirtualClock>(), nullptr, {}}};
    YouTubeAudioEngine engine{QStringLiteral("/nonexistent/share/cratewise")};
    ConsolePayload payload;
    payload.pending.append(AudioFixtures::card(QStringLiteral("https://youtu.be/") + id));
    hub.consoleOpened(PairedSession{QUrl(QStringLiteral("http://127.0.0.1:9")),
                                    QStringLiteral("token-0"),
                                    QStringLiteral("Summer Gala"),
                                    {},
                                    {}},
                      &engine, payload, {});

    DesktopIntegration desktop;
    auto *panel = new MenuBarRequestsView(&hub, {});
    desktop.showTrayItem(QIcon(), QStringLiteral("Cratewise"), panel);
    ASSERT_EQ(desktop.panelStyle(), DesktopIntegration::PanelStyle::window);
    StandInWindow main(desktop);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window, kWaitMs));
    const std::optional<QPoint> mainOrigin = WaylandSeatInput::locate(&main.window);
    ASSERT_TRUE(mainOrigin) << "the window is on the compositor's output";
    auto hasKeyboard = [&] {
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == panel->windowHandle(); }, kWaitMs);
    };

    struct Case {
        const char *from;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"the tray", [&] { desktop.showPanel(); }},
        {"the File menu",
         [&] {
             QMenu *file = main.window.menuBar()->actions().first()->menu();
             ASSERT_TRUE(WaylandSeatInput::chooseFromMenuBar(&main.window, *mainOrigin, file, file->actions().first()));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_NO_FATAL_FAILURE(c.open());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, kWaitMs));
        ASSERT_EQ(panel->rows().size(), 1);
        MenuBarRequestRow *row = panel->rows().first();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return row->status().kind == MenuBarRequestRow::Status::Kind::drag; }, kWaitMs));
        const std::optional<QPoint> origin = WaylandSeatInput::locate(panel);
        ASSERT_TRUE(origin) << "the panel is on the compositor's output";

        // Timers still fire inside the drag's loop.
        bool dragged = false;
        bool closedWhileDragging = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            dragged = dragged || panel->isDragActive();
            closedWhileDragging = closedWhileDragging || (dragged && !panel->isVisible());
        });
        watch.start();
        const QWidget *source = row->dragSource();
        const QPoint from = *origin + source->mapTo(panel, source->rect().center());
        // Well off the panel, on whichever side has room.
        const int away = origin->x() > 300 ? -250 : panel->width() + 250;
        const QPoint to = *origin + QPoint(away, panel->height() / 2);
        ASSERT_TRUE(RealPointerInput::drag(from, to));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dragged && !panel->isDragActive(); }, kWaitMs))
            << "a drag started from the row and ended";
        watch.stop();
        EXPECT_FALSE(closedWhileDragging);
        EXPECT_TRUE(panel->isVisible()) << "up after the drop";

        // A click on the window, away from the panel, closes it.
        const QRect panelArea(*origin, panel->size());
        const QRect mainArea = QRect(*mainOrigin, main.window.size()).adjusted(20, 60, -20, -20);
        const QPoint elsewhere = [&] {
            for (const QPoint &point :
                 {mainArea.topLeft(), mainArea.topRight(), mainArea.bottomLeft(), mainArea.bottomRight()}) {
                if (!panelArea.contains(point))
                    return point;
            }
            return mainArea.center();
        }();
        ASSERT_TRUE(WaylandSeatInput::click(elsewhere));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs)) << "closed on a click elsewhere";

        ASSERT_NO_FATAL_FAILURE(c.open());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, kWaitMs));
        ASSERT_TRUE(hasKeyboard()) << "the compositor gives the panel the keyboard";
        ASSERT_TRUE(WaylandSeatInput::pressKeys(QStringLiteral("Escape")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs)) << "closed on Escape";
        // The compositor moves the keyboard on before the panel opens again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() != panel->windowHandle(); }, kWaitMs));
    }
    hub.consoleClosed(QStringLiteral("token-0"), &engine);
}
