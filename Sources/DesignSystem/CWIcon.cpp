#include "DesignSystem/CWIcon.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace CWIcon {
namespace {

bool isWellFormed(const QString &symbol)
{
    // Lower-case words joined by dots: nothing that could step out of the folder.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return pattern.match(symbol).hasMatch();
}

QSvgRenderer *renderer(const QString &symbol)
{
    // Symbols are few and small; each file is parsed once.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.constFind(symbol);
    if (it != renderers.cend())
        return it->get();
    const QString path = filePath(symbol);
    if (path.isEmpty())
        return nullptr;
    auto svg = std::make_shared<QSvgRenderer>(path);
    if (!svg->isValid())
        return nullptr;
    renderers.insert(symbol, svg);
    return svg.get();
}

QImage tinted(QSvgRenderer *svg, QSize pixels, const QColor &color)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // The icons draw in one (current) colour; keep their coverage, take ours.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

QString directory()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/cratewise/icons"));
}

QString filePath(const QString &symbol)
{
    if (!isWellFormed(symbol))
        return {};
    const QString path = directory() + QLatin1Char('/') + symbol + QStringLiteral(".svg");
    return QFileInfo(path).isFile() ? path : QString();
}

QPixmap pixmap(const QString &symbol, qreal side, const QColor &color, qreal devicePixelRatio)
{
    QSvgRenderer *svg = renderer(symbol);
    if (!svg || side <= 0)
        return {};
    const int pixels = std::max(1, int(std::ceil(side * devicePixelRatio)));
    const QString key = QStringLiteral("cwicon:%1:%2:%3").arg(symbol).arg(pixels).arg(color.rgba(), 8, 16);
    QPixmap result;
    if (!QPixmapCache::find(key, &result)) {
        result = QPixmap::fromImage(tinted(svg, QSize(pixels, pixels), color));
        QPixmapCache::insert(key, result);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon icon(const QString &symbol, const QColor &color)
{
    QIcon result;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        const QPixmap image = pixmap(symbol, side, color);
        if (image.isNull())
            return {};
        result.addPixmap(image);
    }
    return result;
}

bool paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &color)
{
    const qreal side = std::min(rect.width(), rect.height());
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Scaled painters (pressed buttons) get a sharper source.
    const qreal scale = std::max(1.0, std::hypot(painter.transform().m11(), painter.transform().m12()));
    const QPixmap image = pixmap(symbol, side, color, ratio * scale);
    if (image.isNull())
        return false;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.restore();
    return true;
}

} // namespace CWIcon
