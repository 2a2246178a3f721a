#pragma once

#include <optional>

#include <QCoreApplication>
#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QSinglePointEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "Support/Xdotool.h"

// Real input on the harness's Wayland compositor: its seat takes the pointer and
// keyboard of the Xvfb it runs on, which xdotool drives. The compositor places
// windows itself and does not tell a client where, so a test finds its window
// with the pointer first. The tests on that seat run one at a time (see
// Tests/CMakeLists.txt).
namespace WaylandSeatInput {

inline constexpr int kWaitMs = 30'000;
// The harness's compositor output.
inline constexpr QSize kOutput{1600, 1000};

// Sends this process's xdotool runs to the compositor's X display; false outside the harness.
inline bool useCompositorSeat()
{
    const QByteArray display = qgetenv("CRATEWISE_TEST_WAYLAND_INPUT_DISPLAY");
    if (display.isEmpty())
        return false;
    qputenv("DISPLAY", display);
    return true;
}

inline bool xdotool(const QStringList &arguments)
{
    return Xdotool::run(arguments, kWaitMs);
}

inline bool movePointer(const QPoint &to)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
}

inline bool click(const QPoint &at)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
}

// Keys as xdotool names them ("ctrl+shift+n", "Escape"), pressed and released.
inline bool pressKeys(const QString &keys)
{
    return xdotool({QStringLiteral("key"), keys});
}

namespace Detail {

// Where the pointer last was in `window`, as the window saw it.
class PointerWatch final : public QObject {
public:
    explicit PointerWatch(QWindow *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PointerWatch() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(PointerWatch)

    std::optional<QPoint> take() { return std::exchange(m_at, std::nullopt); }
    bool waitFor(const QPoint &at, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return m_at == at; }, timeoutMs);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove))
            m_at = static_cast<QSinglePointEvent *>(event)->position().toPoint();
        return false;
    }

private:
    QWindow *m_window;
    std::optional<QPoint> m_at;
};

} // namespace Detail

// The top-left corner of `window` on the compositor's output. The pointer visits
// points of the output until the window sees it, then moves a little further in
// to check: a late event may belong to an earlier point.
inline std::optional<QPoint> locate(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return std::nullopt;
    Detail::PointerWatch watch(handle);
    // Steps smaller than the window, so one of the points falls inside it.
    const int stepX = qMax(20, window->width() * 3 / 4);
    const int stepY = qMax(20, window->height() * 3 / 4);
    for (int y = 10; y < kOutput.height(); y += stepY) {
        for (int x = 10; x < kOutput.width(); x += stepX) {
            const QPoint point(x, y);
            watch.take();
            if (!movePointer(point))
                return std::nullopt;
            std::optional<QPoint> at;
            if (!QTest::qWaitFor([&] { return (at = watch.take()).has_value(); }, 150))
                continue;
            const QPoint inwards(at->x() < window->width() / 2 ? 3 : -3, at->y() < window->height() / 2 ? 3 : -3);
            if (movePointer(point + inwards) && watch.waitFor(*at + inwards, 2000))
                return point - *at;
        }
    }
    return std::nullopt;
}

// Clicks the menu bar title of `menu` in `window`, whose top-left corner is at
// `origin` on the output, then `entry` in the menu, which the compositor places
// where Qt asked relative to the window.
inline bool chooseFromMenuBar(QMainWindow *window, const QPoint &origin, QMenu *menu, QAction *entry)
{
    QMenuBar *bar = window->menuBar();
    const QPoint title = bar->mapTo(window, bar->actionGeometry(menu->menuAction()).center());
    if (!click(origin + title) || !QTest::qWaitForWindowExposed(menu, kWaitMs))
        return false;
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(entry).center()) - window->mapToGlobal(QPoint(0, 0));
    return click(origin + at);
}

} // namespace WaylandSeatInput
