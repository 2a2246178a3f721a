#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

namespace TableCardsTesting {

// What zbarimg reads from the image files, one entry per symbol found (each
// symbol's text on its own line: the texts are expected to be ASCII).
inline QStringList decodedQRCodes(const QStringList &files)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                                      QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable")}
                                              + files);
    if (!zbar.waitForFinished(90000))
        return {QStringLiteral("<zbarimg did not finish>")};
    QStringList lines = QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// The pages of a PDF, as pdfinfo counts them; -1 when it can't be read.
inline int pdfPageCount(const QString &pdf)
{
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {pdf});
    if (!pdfinfo.waitForFinished(60000) || pdfinfo.exitCode() != 0)
        return -1;
    for (const QByteArray &line : pdfinfo.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

inline QString buildFolder(const QString &name)
{
    const QByteArray build = qgetenv("CRATEWISE_BUILD_DIR");
    const QString root = build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..")
                                         : QString::fromLocal8Bit(build);
    const QString folder = QDir::cleanPath(root + QLatin1Char('/') + name);
    QDir().mkpath(folder);
    return folder;
}

// Renders `widget` into <build>/screenshots/tablecards/<name> at twice its
// size; the image, or a null one when it could not be saved.
inline QImage saveScreenshot(QWidget *widget, const QString &name)
{
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image.save(buildFolder(QStringLiteral("screenshots/tablecards")) + QLatin1Char('/') + name) ? image
                                                                                                       : QImage();
}

// Points $XDG_RUNTIME_DIR at a fresh private folder while it lives.
class ScopedRuntimeFolder {
public:
    ScopedRuntimeFolder()
        : m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        m_folder.setAutoRemove(true);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
    }
    ~ScopedRuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_previous); }
    QString path() const { return m_folder.path(); }

private:
    QByteArray m_previous;
    QTemporaryDir m_folder;
};

} // namespace TableCardsTesting
