#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include "Audio/AudioCache.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Console/MixerFileDragSource.h"
#include "MenuBar/LiveRequestsHub.h"
#include "MenuBar/MenuBarRequestRow.h"
#include "MenuBar/MenuBarRequestsView.h"
#include "Platform/DesktopIntegration.h"
#include "VirtualHubClock.h"

// The tray panel on the harness's Wayland compositor. No one drags or clicks
// there, so the tests say where the focus goes, as the compositor does when a
// drag starts or the DJ clicks elsewhere.

namespace {

constexpr int kWaitMs = 10'000;

void compositorFocuses(QWindow *window) { Q_EMIT qGuiApp->focusWindowChanged(window); }

} // namespace

// The compositor takes the keyboard focus as a drag starts: a drag from a row
// keeps the panel up, and it drops on the other application while the panel
// still shows. Once the drag is over, losing the focus closes it again.
TEST(WaylandTrayPanel, ADragFromARowKeepsThePanelUp)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    const QString id = QStringLiteral("Ca4ed_x-9Qb");
    ASSERT_TRUE(AudioFixtures::makeTone(*AudioCache::videoFolder(id) + QLatin1Char('/') + id + QStringLiteral(".mp3")));
    LiveRequestsHub hub{LiveRequestsHub::Dependencies{std::make_shared<VirtualHubClock>(), nullptr, {}}};
    YouTubeAudioEngine engine{QStringLiteral("/nonexistent/share/cratewise")};
    ConsolePayload payload;
    payload.pending.append(AudioFixtures::card(QStringLiteral("https://youtu.be/") + id));
    hub.consoleOpened(PairedSession{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token-0"),
                                    QStringLiteral("Summer Gala"), {}, {}},
                      &engine, payload, {});

    DesktopIntegration desktop;
    auto *panel = new MenuBarRequestsView(&hub, {});
    desktop.showTrayItem(QIcon(), QStringLiteral("Cratewise"), panel);
    ASSERT_EQ(desktop.panelStyle(), DesktopIntegration::PanelStyle::window);
    desktop.showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, kWaitMs));
    compositorFocuses(panel->windowHandle());
    ASSERT_EQ(panel->rows().size(), 1);
    MenuBarRequestRow *row = panel->rows().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->status().kind == MenuBarRequestRow::Status::Kind::drag; }, kWaitMs));

    bool upWhileDragging = false;
    row->dragSource()->setDragRunner([&](MixerFileDragSource *, QMimeData *) {
        compositorFocuses(nullptr);
        QTest::qWait(50);
        upWhileDragging = panel->isVisible() && panel->isDragActive();
        return MixerFileDragSource::DragOutcome{Qt::IgnoreAction, false};
    });
    QTest::mousePress(row->dragSource(), Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseMove(row->dragSource(), QPoint(60, 24));
    QTest::mouseRelease(row->dragSource(), Qt::LeftButton, {}, QPoint(60, 24));
    EXPECT_TRUE(upWhileDragging);
    EXPECT_TRUE(panel->isVisible()) << "up after the drag";
    EXPECT_FALSE(panel->isDragActive());

    compositorFocuses(nullptr);
    EXPECT_FALSE(panel->isVisible()) << "closed on the next focus loss";
    hub.consoleClosed(QStringLiteral("token-0"), &engine);
}
