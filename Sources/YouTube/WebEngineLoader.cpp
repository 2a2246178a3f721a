#include "YouTube/WebEngineLoader.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStandardPaths>

#include "Audio/MediaProbe.h"

QT_BEGIN_NAMESPACE
// Exported by QtGui; the context every OpenGL context of the process shares with.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace WebEngineLoader {
namespace {

struct LoadState {
    bool attempted = false;
    WebPageModule::CreatePageFunction createPage = nullptr;
    QString error;
};

// WebEngine draws through OpenGL contexts shared with one global context, which
// a program linking it gets by setting Qt::AA_ShareOpenGLContexts before its
// application object exists. Loaded late, it checks for that context the moment
// it is mapped, so it is made here, just before, and kept for the process.
void provideShareContext()
{
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

QString browserFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location) + QStringLiteral("/Cratewise/Browser");
}

void load(LoadState &state)
{
    const QString unavailable = QStringLiteral("The YouTube browser could not be loaded.");
    provideShareContext();
    // Kept for the life of the process: WebEngine cannot be unloaded.
    static QLibrary *module = new QLibrary(MediaProbe::moduleDirectory() + QStringLiteral("/cratewise_webengine"));
    if (!module->load()) {
        qWarning("Cratewise: the browser module could not be loaded: %s", qPrintable(module->errorString()));
        state.error = unavailable;
        return;
    }
    const auto version =
        reinterpret_cast<WebPageModule::VersionFunction>(module->resolve(WebPageModule::kVersionSymbol));
    const auto initialize =
        reinterpret_cast<WebPageModule::InitializeFunction>(module->resolve(WebPageModule::kInitializeSymbol));
    const auto createPage =
        reinterpret_cast<WebPageModule::CreatePageFunction>(module->resolve(WebPageModule::kCreatePageSymbol));
    if (!version || version() != WebPageModule::kVersion || !initialize || !createPage) {
        qWarning("Cratewise: the browser module does not match this build");
        state.error = unavailable;
        return;
    }
    const WebPageModule::Setup setup{browserFolder(QStandardPaths::GenericDataLocation),
                                     browserFolder(QStandardPaths::GenericCacheLocation)};
    QString error;
    if (!initialize(setup, &error)) {
        state.error = error.isEmpty() ? unavailable : error;
        return;
    }
    state.createPage = createPage;
}

} // namespace

WebPageModule::CreatePageFunction pageFactory(QString *error)
{
    static LoadState state;
    if (!state.attempted) {
        state.attempted = true;
        load(state);
    }
    if (!state.createPage && error)
        *error = state.error;
    return state.createPage;
}

} // namespace WebEngineLoader
