#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "DesignSystem/RibbonGeometry.h"

// The decorative ribbon backdrop: a thin horizontal ribbon across the whole
// width at a chosen height, breathing slowly when idle and following audio
// levels while playing. It takes no input and draws only its strip.
// Frames tick on a timer (30 a second playing, 8 idle) only while it is shown
// in an active window; with reduced motion it draws one still frame, redrawn
// when the inputs change. Its clock starts when it is created.
class AudioReactiveParticleField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioReactiveParticleField)

public:
    explicit AudioReactiveParticleField(QWidget *parent = nullptr);
    AudioReactiveParticleField(const RibbonInputs &inputs, bool reducedMotion, QWidget *parent = nullptr);

    const RibbonInputs &inputs() const { return m_inputs; }
    void setInputs(const RibbonInputs &inputs);
    void setLevels(const QList<double> &levels);
    void setPlaying(bool isPlaying);
    void setBaseOpacity(double baseOpacity);
    void setVerticalPosition(double verticalPosition);
    void setAnimatesWhenIdle(bool animatesWhenIdle);

    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);

    // Whether frames are ticking now, and how often.
    bool isAnimating() const { return m_timer.isActive(); }
    int frameIntervalMs() const { return m_timer.interval(); }
    // The elapsed time the current frame is drawn at, in seconds.
    double frameElapsed() const { return m_frameElapsed; }
    // The strip the ribbon draws in, in widget coordinates.
    QRect bandRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tick();
    void updateTimeline();
    void inputsChanged();

    RibbonInputs m_inputs;
    bool m_reducedMotion = false;
    QElapsedTimer m_clock;
    double m_frameElapsed = 0;
    QTimer m_timer;
};
