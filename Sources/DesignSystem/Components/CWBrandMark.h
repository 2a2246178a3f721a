#pragma once

#include <QPointer>
#include <QWidget>

// The application's icon in a square of `size` pixels, smoothly scaled, redrawn
// whenever the application's icon changes. When the application has no icon yet,
// a marigold note tile stands in.
class CWBrandMark final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWBrandMark)

public:
    explicit CWBrandMark(int size, QWidget *parent = nullptr);

    int markSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();

    int m_size;
    // Qt tells only top-level widgets and their direct children that the
    // application's icon changed: the mark listens at its window.
    QPointer<QWidget> m_window;
};
