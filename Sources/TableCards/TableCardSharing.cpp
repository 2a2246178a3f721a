/*
 * Turns a card into a JPEG on disk. exportJPEG() draws the card and copies its label, then write()
 * picks the folder and has writeJPEG() run on a worker pool. A failing step ends the task with
 * nullopt instead of a path.
 */
#include "TableCards/TableCardSharing.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "TableCards/TableCardView.h"
#include "Foundation/WorkerPools.h"

namespace {

// Owned by us, a real folder (not a symlink), closed to everyone else.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    // lstat() describes a symlink itself, so a link to a folder fails S_ISDIR. The mask 0077
    // covers the group and other bits: mode 0700 passes, 0750 does not.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

} // namespace

QImage TableCardSharing::render(const TableCardView &card)
{
    QImage image(kImageSize, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and this white is also what remains outside the card's
    // rounded corners.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(kScale, kScale);
    card.paint(painter);
    return image;
}

QString TableCardSharing::fileName(const QString &cardLabel)
{
    // Labels are ours ("Table 3", "DJ Booth"); a separator still never gets through.
    QString label = cardLabel;
    label.replace(QLatin1Char('/'), QLatin1Char('-'));
    label.remove(QChar(0));
    return QStringLiteral("Cratewise QR - ") + label + QStringLiteral(".jpg");
}

QString TableCardSharing::folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && isPrivateFolder(runtime) ? runtime : QDir::tempPath();
    const QString path = base + QStringLiteral("/cratewise-share-%1").arg(::getuid());
    // An entry that already exists is accepted here; the check below then decides whether it is a
    // folder of ours and closed to others.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(path) ? path : QString();
}

bool TableCardSharing::writeJPEG(const QImage &image, const QString &path)
{
    QByteArray data;
    {
        QBuffer buffer(&data);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kQuality);
        if (!writer.write(image))
            return false;
    }
    // QSaveFile writes to a temporary file that commit() renames, so a failure leaves an earlier
    // export intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QCoro::Task<std::optional<QString>> TableCardSharing::exportJPEG(const TableCardView &card)
{
    // Not a coroutine itself: the drawing and the label copy are done before write() can suspend,
    // so the card need not outlive this call.
    return write(render(card), card.cardLabel());
}

QCoro::Task<std::optional<QString>> TableCardSharing::write(QImage image, QString label)
{
    const QString directory = folder();
    if (directory.isEmpty())
        co_return std::nullopt;
    const QString path = directory + QLatin1Char('/') + fileName(label);
    const bool written = co_await QtConcurrent::run(WorkerPools::files(), &TableCardSharing::writeJPEG, image, path);
    if (!written)
        co_return std::nullopt;
    co_return path;
}
