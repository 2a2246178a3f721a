#include "Desktop/WindowTeardown.h"

#include <functional>
#include <utility>

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace WindowTeardown {

namespace {

// Far longer than a compositor takes to show a frame; a window still waiting then is
// one the compositor has stopped showing.
constexpr int kFrameLatestMs = 1000;

// Hides each watched window as its update request arrives, and keeps them from painting.
class FrameWatch final : public QObject {
public:
    explicit FrameWatch(const QList<QWindow *> &windows)
    {
        for (QWindow *window : windows) {
            m_waiting.append(window);
            window->installEventFilter(this);
            window->requestUpdate();
        }
    }
    // Those still waiting are hidden all the same.
    ~FrameWatch() override
    {
        const QList<QPointer<QWindow>> waiting = std::exchange(m_waiting, {});
        for (const QPointer<QWindow> &window : waiting) {
            if (window)
                window->removeEventFilter(this);
        }
        for (const QPointer<QWindow> &window : waiting) {
            if (window)
                window->hide();
        }
    }
    Q_DISABLE_COPY_MOVE(FrameWatch)

    bool isDone() const { return m_waiting.isEmpty(); }
    void setOnDone(std::function<void()> onDone) { m_onDone = std::move(onDone); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window)
            return false;
        switch (event->type()) {
        case QEvent::UpdateRequest:
            // No frame of this window is being answered now, and none is asked for
            // before it is hidden.
            window->removeEventFilter(this);
            m_waiting.removeAll(window);
            window->hide();
            if (isDone() && m_onDone)
                m_onDone();
            return true;
        case QEvent::Expose:
            // Painting now would ask the compositor for another frame.
            return true;
        default:
            return false;
        }
    }

private:
    QList<QPointer<QWindow>> m_waiting;
    std::function<void()> m_onDone;
};

} // namespace

void hideAll()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    QList<QWindow *> shown;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->handle())
            continue;
        // Not shown by the compositor: it owes the window no frame.
        if (!window->isExposed())
            window->hide();
        else
            shown.append(window);
    }
    if (shown.isEmpty())
        return;
    FrameWatch watch(shown);
    QEventLoop loop;
    watch.setOnDone([&loop] { loop.quit(); });
    QTimer::singleShot(kFrameLatestMs, &loop, &QEventLoop::quit);
    if (!watch.isDone())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace WindowTeardown
