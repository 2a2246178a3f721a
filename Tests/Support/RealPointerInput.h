#pragma once

#include <functional>
#include <memory>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "Support/Xdotool.h"

#include "AudioFixtures.h"
#include "LoopbackMediaServer.h"

// What the end-to-end tests under Xvfb share: the stand-in deck in another
// process, real pointer input through XTest, and yt-dlp sent to loopback media
// (the includer has Tests/Audio on its include path).
namespace RealPointerInput {

inline constexpr int kWaitMs = 30'000;

// The built yt-dlp, sent to the loopback server instead of the video site.
inline constexpr char kYtDlpWrapper[] = R"SH(#!/bin/bash
args=()
for a in "$@"; do
  case "$a" in "https://www.youtube.com/watch?v="*) a="@BASE@/${a#*v=}.m4a";; esac
  args+=("$a")
done
exec "@YTDLP@" "${args[@]}"
)SH";

// The video site as one song, `id`: a tone of `frequency` Hz served on loopback
// from <folder>/media, and the yt-dlp in `resources` behind a wrapper at
// <folder>/yt-dlp that CRATEWISE_YTDLP names. Null when any step fails.
inline std::unique_ptr<LoopbackMediaServer> serveSongToYtDlp(const QString &folder, const QString &id, int frequency,
                                                             const QString &resources)
{
    const QString media = folder + QStringLiteral("/media");
    const QByteArray tone = "sine=frequency=" + QByteArray::number(frequency) + ":duration=3";
    if (!QDir().mkpath(media)
        || !AudioFixtures::ffmpeg({"-f", "lavfi", "-i", tone.constData(), "-c:a", "aac", "-b:a", "64k",
                                   media + u'/' + id + QStringLiteral(".m4a")}))
        return nullptr;
    auto server = std::make_unique<LoopbackMediaServer>(media);
    const QString ytDLP = QFileInfo(resources + QStringLiteral("/yt-dlp")).canonicalFilePath();
    const QString wrapper = folder + QStringLiteral("/yt-dlp");
    if (!server->start() || ytDLP.isEmpty()
        || !AudioFixtures::writeFile(wrapper, QByteArray(kYtDlpWrapper)
                                                  .replace("@BASE@", server->baseURL().toUtf8())
                                                  .replace("@YTDLP@", QFile::encodeName(ytDLP))))
        return nullptr;
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("CRATEWISE_YTDLP", QFile::encodeName(wrapper));
    return server;
}

// The stand-in deck: a window of another process that prints what is dropped on it.
class DropTarget {
public:
    DropTarget() = default;
    Q_DISABLE_COPY_MOVE(DropTarget)
    ~DropTarget()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool start(const QRect &place, bool refuse = false)
    {
        QStringList arguments{
            QStringLiteral("--place"),
            QStringLiteral("%1,%2,%3,%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())};
        if (refuse)
            arguments.append(QStringLiteral("--refuse"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromLocal8Bit(qgetenv("CRATEWISE_BUILD_DIR"))
                            + QStringLiteral("/bin/cratewise_drop_target"),
                        arguments);
        return QTest::qWaitFor([&] { return lines().contains(QStringLiteral("ready")); }, kWaitMs);
    }

    QStringList lines()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList dropped()
    {
        QStringList uris;
        for (const QString &line : lines()) {
            if (line.startsWith(QStringLiteral("dropped ")))
                uris.append(line.mid(8));
        }
        return uris;
    }
    // How many drags have entered so far, taken or turned away.
    qsizetype entered()
    {
        const QStringList all = lines();
        return all.count(QStringLiteral("entered")) + all.count(QStringLiteral("refused"));
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

inline QString point(int value)
{
    return QString::number(value);
}

inline bool xdotool(const QStringList &arguments)
{
    return Xdotool::run(arguments, kWaitMs);
}

inline bool click(const QPoint &at)
{
    return xdotool({QStringLiteral("mousemove"), point(at.x()), point(at.y()), QStringLiteral("sleep"),
                    QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("1")});
}

// Presses at `from`, moves past the drag distance, travels to `to` in steps and
// releases there, once `arrived` says the target has the drag (unless none is
// given): under load a target answers late, and a release before its answer
// drops nothing. The drag's own loop runs in this process meanwhile.
inline bool drag(const QPoint &from, const QPoint &to, const std::function<bool()> &arrived = {})
{
    QStringList travel{QStringLiteral("mousemove"), point(from.x()),         point(from.y()),
                       QStringLiteral("sleep"),     QStringLiteral("0.3"),   QStringLiteral("mousedown"),
                       QStringLiteral("1"),         QStringLiteral("sleep"), QStringLiteral("0.3")};
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        const QPoint at = from + (to - from) * i / kSteps;
        travel << QStringLiteral("mousemove") << point(at.x()) << point(at.y()) << QStringLiteral("sleep")
               << QStringLiteral("0.2");
    }
    travel << QStringLiteral("sleep") << QStringLiteral("0.6");
    QProcess travelling;
    QProcess release;
    for (QProcess *process : {&travelling, &release})
        process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Timers still fire inside the drag's loop, where the waits below do not run.
    QTimer watch;
    watch.setInterval(20);
    const QDeadlineTimer bound(kWaitMs);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (travelling.state() != QProcess::NotRunning || (arrived && !arrived() && !bound.hasExpired()))
            return;
        watch.stop();
        release.start(QStringLiteral("xdotool"),
                      {QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mouseup"), QStringLiteral("1"),
                       QStringLiteral("sleep"), QStringLiteral("0.3")});
    });
    travelling.start(QStringLiteral("xdotool"), travel);
    if (!travelling.waitForStarted(5000))
        return false;
    watch.start();
    const bool ended =
        QTest::qWaitFor([&] { return !watch.isActive() && release.state() == QProcess::NotRunning; }, 2 * kWaitMs);
    const auto succeeded = [](const QProcess &process) {
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    return ended && succeeded(travelling) && succeeded(release);
}

} // namespace RealPointerInput
