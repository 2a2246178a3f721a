#pragma once

#include <QWidget>

// A one-pixel line around a frameless top-level, laid over its content: with no
// frame or shadow from the desktop, the window would melt into the one behind it.
// It follows the window's size, stays above its children and lets every click
// through. Thread: GUI thread only.
class WindowEdge final : public QWidget {
public:
    explicit WindowEdge(QWidget *window);

    // Whether the application draws its own window frames (Wayland), so a window
    // can only do without the frame's buttons by doing without the frame.
    static bool framesAreDrawnByTheApp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
