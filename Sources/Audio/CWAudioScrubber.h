#pragma once

#include <QTimer>
#include <QWidget>

// The preview's timeline: a track, the elapsed part and a knob. A click or a
// drag asks to seek to the position under the pointer; while dragging, seeks
// are coalesced to at most one per 1/30 s (the last position wins). One
// accessibility element, "Playback position", valued "<n> percent"; the
// arrow keys step 5 % of the length.
class CWAudioScrubber final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWAudioScrubber)

public:
    explicit CWAudioScrubber(QWidget *parent = nullptr);

    // `upperBound` below 0.1 s counts as 0.1 s.
    void setValues(double value, double upperBound);
    double value() const { return m_value; }
    double upperBound() const { return m_upperBound; }
    // value / upperBound, clamped to 0…1.
    double fraction() const;
    QString accessibleValueText() const;

    QSize sizeHint() const override { return {240, 18}; }

Q_SIGNALS:
    void seekRequested(double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void requestAt(double x);
    void request(double seconds);
    void flush();

    double m_value = 0;
    double m_upperBound = 0.1;
    double m_pending = 0;
    bool m_hasPending = false;
    QTimer m_coalesce;
};
