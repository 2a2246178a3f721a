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
            probe = reinterpret_cast<ProbeFunction>(module->resolve("cratewise_decodes_audio"));
        else
            qWarning("Cratewise: the media probe module could not be loaded: %s",
                     qPrintable(module->errorString()));
    });
    return probe;
}

} // namespace

QString moduleDirectory()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/cratewise");
}

bool decodesAudio(const QString &path)
{
    const ProbeFunction probe = loadProbe();
    // Without the module nothing can be checked, and an unchecked file is never handed out.
    return probe && probe(QFile::encodeName(path).constData()) == 1;
}

} // namespace MediaProbe
