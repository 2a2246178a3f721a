// CPU used by the ribbon backdrop in a window of the main window's default size,
// idle (8 frames a second) and playing (30 a second, fed meter levels like the
// console does). Run under an X server (scripts/bench-ribbon uses Xvfb); prints
// the process's CPU time as a share of one core.

#include <cmath>
#include <cstdio>

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/AudioReactiveParticleField.h"

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the frames the ribbon paints.
class PaintCounter final : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++frames;
        return QObject::eventFilter(watched, event);
    }
};

void run(QEventLoop &loop, int milliseconds)
{
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Result {
    double cpuPercent;
    double framesPerSecond;
};

Result measure(bool playing, int seconds)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ribbon benchmark"));
    CWColor::setWindowAppearance(&window, Appearance::dark);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    RibbonInputs inputs;
    inputs.verticalPosition = 0.62;
    inputs.isPlaying = playing;
    auto *ribbon = new AudioReactiveParticleField(inputs, false);
    layout->addWidget(ribbon);
    PaintCounter counter;
    ribbon->installEventFilter(&counter);

    // While playing, the preview player hands over 56 meter levels every frame.
    QTimer meter;
    int tick = 0;
    QObject::connect(&meter, &QTimer::timeout, ribbon, [&] {
        QList<double> levels;
        levels.reserve(56);
        for (int i = 0; i < 56; ++i)
            levels.append(0.45 + 0.35 * std::sin(0.21 * i + 0.4 * tick) * std::sin(0.05 * tick));
        ++tick;
        ribbon->setLevels(levels);
    });
    if (playing)
        meter.start(1000 / 30);

    window.resize(1180, 760);
    window.show();
    window.activateWindow();
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    while (!window.isActiveWindow() && waited.elapsed() < 5000)
        run(loop, 20);
    if (!window.isActiveWindow())
        std::fprintf(stderr, "warning: the window never became active; the ribbon stays paused\n");

    run(loop, 1000); // settle
    counter.frames = 0;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    run(loop, seconds * 1000);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    return {100.0 * cpu / elapsed, counter.frames / elapsed};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int seconds = 10;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--seconds")); at >= 0 && at + 1 < arguments.size())
        seconds = std::max(1, arguments.at(at + 1).toInt());

    std::printf("ribbon backdrop, 1180x760 window, %d s each, platform %s\n", seconds,
                qPrintable(QGuiApplication::platformName()));
    const Result idle = measure(false, seconds);
    std::printf("idle:    %5.2f %% of one core, %5.1f frames/s (target <= 2 %%)\n", idle.cpuPercent,
                idle.framesPerSecond);
    const Result playing = measure(true, seconds);
    std::printf("playing: %5.2f %% of one core, %5.1f frames/s (target <= 8 %%)\n", playing.cpuPercent,
                playing.framesPerSecond);
    return 0;
}
