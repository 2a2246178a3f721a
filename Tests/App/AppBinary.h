#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The built application, started as a user would start it, in this test's
// environment (same HOME, settings and runtime folders).
namespace AppBinary {

// The build tree (CRATEWISE_BUILD_DIR).
QString buildDir();
QString path();

// Starts the binary with `arguments`; `platform` is its Qt platform plugin. Its
// standard error goes to this process's unless `channels` says otherwise.
void start(QProcess &process, const QStringList &arguments, const QString &platform,
           QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel);

// A later launch handing `link` over and returning its exit status (-1 when it
// did not end in time). It gets a platform that does not exist, so it can only
// succeed by forwarding before any application object is built.
int forward(const QString &link);

} // namespace AppBinary
