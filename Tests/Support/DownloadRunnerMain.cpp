// A separate process that downloads one video through the audio engine's
// coordinator, as the application does, prints "done" or the error and exits.
// Tests kill it in the middle of a run and start it again.
// Usage: cratewise_download_runner RESOURCES VIDEO_ID
#include <cstdio>

#include <QCoreApplication>

#include <QCoroTask>

#include "Audio/AudioDownloadCoordinator.h"

namespace {

QCoro::Task<> run(AudioDownloadCoordinator *coordinator, QString videoID, AudioEngineInstallation installation)
{
    const AudioResult<QString> result = co_await coordinator->prepare(videoID, true, installation, {});
    if (result.ok())
        std::puts("done");
    else
        std::printf("error: %s\n", qPrintable(result.error().errorDescription()));
    std::fflush(stdout);
    QCoreApplication::exit(result.ok() ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QCoreApplication::setApplicationName(QStringLiteral("Cratewise"));
    if (argc != 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const AudioEngineInstallation installation{
        folder,
        AudioEngineInstallation::Bundled{folder + QStringLiteral("/yt-dlp"), folder + QStringLiteral("/ffmpeg-x86_64"),
                                         folder + QStringLiteral("/deno-x86_64")}};
    AudioDownloadCoordinator coordinator;
    run(&coordinator, QString::fromLocal8Bit(argv[2]), installation);
    return QCoreApplication::exec();
}
