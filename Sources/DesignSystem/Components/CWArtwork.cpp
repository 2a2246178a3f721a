/*
 * Shows remote artwork cropped to a square, with a drawn placeholder until an image arrives. A new
 * URL goes through start(), which drops the previous load, then uses what the shared loader
 * already knows, fetches, or waits for the first show. Results come back through the loader's
 * finished signal to loaded(), and display() scales them for the screen. Scaled squares sit in a
 * cache shared by the widgets of this class, so equal sizes of one URL are scaled once. An acquire
 * still in progress is paired with a release in cancel().
 */
#include "DesignSystem/Components/CWArtwork.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCache>
#include <QPainter>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Colors.h"

namespace {

constexpr qreal kPlaceholderSymbolScale = 0.34;
// Squares already scaled for a side, in kilobytes: rows of one size showing
// the same URL scale it once.
constexpr int kSquareCacheKilobytes = 8 * 1024;

QCache<QString, QImage> &squareCache()
{
    static QCache<QString, QImage> cache(kSquareCacheKilobytes);
    return cache;
}

// Scales `image` to cover a square of `side` pixels, cropping the overflow.
QImage fillSquare(const QImage &image, int side)
{
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Keeps the middle: a 300 by 200 image for side 100 scales to 150 by 100, and 25 pixels go
    // from the left and right.
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

} // namespace

CWArtwork::CWArtwork(std::optional<QString> urlString, int size, qreal cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_urlString(std::move(urlString))
    , m_size(size)
    , m_cornerRadius(cornerRadius)
{
    setFixedSize(size, size);
    start();
}

CWArtwork::~CWArtwork()
{
    cancel();
}

std::optional<QUrl> CWArtwork::loadableUrl(const std::optional<QString> &urlString)
{
    if (!urlString || urlString->trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(*urlString, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // QUrl lower-cases the scheme, so "HTTPS" passes this comparison as well.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

qreal CWArtwork::placeholderSymbolSide(qreal size)
{
    return size * kPlaceholderSymbolScale;
}

void CWArtwork::setUrlString(std::optional<QString> urlString)
{
    if (urlString == m_urlString)
        return;
    m_urlString = std::move(urlString);
    start();
}

void CWArtwork::cancel()
{
    m_waiting = false;
    QObject::disconnect(m_loadedConnection);
    // The exchange clears the flag as it reads it, so one acquire is released at most once, and a
    // load that has already finished is not released here.
    if (std::exchange(m_loading, false) && m_loader)
        m_loader->release(m_key);
}

void CWArtwork::start()
{
    // Must come before m_key changes, because cancel() releases the load under the old key.
    cancel();
    m_image = QImage();
    update();
    const std::optional<QUrl> url = loadableUrl(m_urlString);
    m_url = url.value_or(QUrl());
    m_key = url ? ArtworkLoader::keyOf(*url) : QString();
    if (!url || showKnown())
        return;
    if (isVisible())
        load();
    else
        m_waiting = true;
}

void CWArtwork::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_waiting)
        return;
    m_waiting = false;
    // Another widget may have loaded the URL, or found it broken, meanwhile.
    if (!showKnown())
        load();
}

bool CWArtwork::showKnown()
{
    ArtworkLoader *loader = ArtworkLoader::shared();
    if (const QImage cached = loader->image(m_key); !cached.isNull()) {
        display(cached);
        // This is emitted inside start(), so during construction nobody can be connected yet; a
        // creator checks hasImage() instead.
        Q_EMIT loadFinished(true);
        return true;
    }
    if (loader->hasFailed(m_key)) {
        Q_EMIT loadFinished(false);
        return true;
    }
    return false;
}

void CWArtwork::load()
{
    m_loader = ArtworkLoader::shared();
    m_loading = true;
    // Connected before acquire(), so a result reported during that call is not missed.
    m_loadedConnection = connect(m_loader, &ArtworkLoader::finished, this, &CWArtwork::loaded);
    m_loader->acquire(m_url);
}

void CWArtwork::loaded(const QString &key, const QImage &image)
{
    // The loader reports finished loads of other widgets' URLs through the same signal, so the key
    // picks out this one.
    if (!m_loading || key != m_key)
        return;
    m_loading = false;
    QObject::disconnect(m_loadedConnection);
    if (image.isNull()) {
        Q_EMIT loadFinished(false);
        return;
    }
    display(image);
    Q_EMIT loadFinished(true);
}

void CWArtwork::display(const QImage &image)
{
    // Device pixels, rounded up so the square is never too small: 45 at ratio 1.5 is 67.5 and
    // becomes 68. The lower bound keeps a zero size from asking for an empty image.
    const int side = std::max(1, int(std::ceil(m_size * devicePixelRatioF())));
    const QString squareKey = QString::number(side) + QLatin1Char(' ') + m_key;
    if (const QImage *square = squareCache().object(squareKey)) {
        m_image = *square;
    } else {
        m_image = fillSquare(image, side);
        // The cache owns the new image and may evict it at any insert, so the widget keeps its own
        // implicitly shared copy. The cost is in kilobytes, plus one so that a tiny image still
        // counts.
        squareCache().insert(squareKey, new QImage(m_image), int(m_image.sizeInBytes() / 1024) + 1);
    }
    m_image.setDevicePixelRatio(devicePixelRatioF());
    update();
}

void CWArtwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    const QPainterPath shape = CWShape::continuousRoundedRect(bounds, m_cornerRadius);
    painter.save();
    painter.setClipPath(shape);
    if (!m_image.isNull()) {
        painter.drawImage(bounds, m_image);
    } else {
        painter.fillRect(bounds, CWColor::of(CWColor::Name::raised, this));
        const qreal side = placeholderSymbolSide(m_size);
        CWIcon::paint(painter, QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side),
                      QStringLiteral("music.note"), CWColor::of(CWColor::Name::faint, this));
    }
    // Drops the clip, which would otherwise cut into the frame's antialiased edge.
    painter.restore();
    // The frame is stroked on the shape's edge, half inside.
    const QPainterPath frame = CWShape::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius);
    painter.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}
