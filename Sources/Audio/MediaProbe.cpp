#include "Audio/MediaProbe.h"

#include <mutex>

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

namespace MediaProbe {
namespace {

using ProbeFunction = int (*)(const char *path);

ProbeFunction loadProbe()
{
    static ProbeFunction probe = nullptr;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // Kept for the life of the process, as the module is.
        static QLibrary *module = new QLibrary(moduleDirectory() + QStringLiteral("/cratewise_avprobe"));
        if (module->load())
            probe = reinterpret_cast<ProbeFunction>(module->resolve("cratewise_probe_audio"));
        else
            qWarning("Cratewise: the media probe module could not be loaded: %s", qPrintable(module->errorString()));
    });
    return probe;
}

} // namespace

QString moduleDirectory()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/cratewise");
}

Verdict check(const QString &path)
{
    const ProbeFunction probe = loadProbe();
    // Without the module nothing can be checked, and an unchecked file is never handed out.
    if (!probe)
        return Verdict::Unplayable;
    switch (probe(QFile::encodeName(path).constData())) {
    case 1:
        return Verdict::Playable;
    case 2:
        return Verdict::Incomplete;
    default:
        return Verdict::Unplayable;
    }
}

} // namespace MediaProbe
