#pragma once

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "Console/ConsoleRequestObserver.h"
#include "Models/ConsoleModels.h"
#include "ThrowAwayHome.h"

// What the benches that open a real console window share: waiting on the event
// loop, an audio engine that finds no tools, and a main that runs the benches
// offscreen in a throw-away home.
namespace ConsoleBench {

inline constexpr int kWaitMs = 30000;

// Runs the event loop until `done` or the wait ends; false when it ended.
template <typename Done>
bool spinUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop until none of `cards` is being prepared; false when the
// wait ended first.
inline bool preparationsEnded(const ConsoleRequestObserver *observer, const QList<QueueCard> &cards)
{
    return spinUntil([&] {
        return std::none_of(cards.cbegin(), cards.cend(),
                            [&](const QueueCard &card) { return observer->isPreparing(card.trackKey); });
    });
}

// An empty folder: no audio tools are found there.
inline QString noAudioTools()
{
    static const QTemporaryDir folder;
    return folder.path();
}

// Everything written goes into a throw-away home; no developer audio engine is
// found there and no sound is played.
inline int main(int argc, char **argv, const char *applicationName)
{
    ThrowAwayHome home({"CRATEWISE_AUDIO_ENGINE"});
    qputenv("CRATEWISE_AUDIO_OUTPUT", "null");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationName(QString::fromLatin1(applicationName));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace ConsoleBench
