#include "DesignSystem/Components/CWArtwork.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPainter>
#include <QtConcurrent>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Colors.h"

namespace {

constexpr int kTransferTimeoutMs = 30'000;
constexpr int kMaxRedirects = 5;
// Decoded artwork is kept at most this large on its longer side.
constexpr int kMaxDecodedSide = 768;
// Decoded images kept for reuse across rows, in kilobytes.
constexpr int kCacheKilobytes = 32 * 1024;
constexpr char kTooLargeProperty[] = "cwTooLarge";
constexpr qreal kPlaceholderSymbolScale = 0.34;

// A jar that keeps nothing and sends nothing: artwork hosts get no cookies.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QNetworkAccessManager *artworkNetwork()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new NoCookieJar(manager));
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        manager->setTransferTimeout(kTransferTimeoutMs);
    }
    return manager;
}

QCache<QString, QImage> &decodedCache()
{
    static QCache<QString, QImage> cache(kCacheKilobytes);
    return cache;
}

// Runs on a worker thread. Null when the data is not an image or is too big.
QImage decode(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Judge the allocation from the header before decoding anything.
    if (!size.isValid() || qint64(size.width()) * size.height() > CWArtwork::kMaxImagePixels)
        return {};
    if (std::max(size.width(), size.height()) > kMaxDecodedSide)
        reader.setScaledSize(size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Scales `image` to cover a square of `side` pixels, cropping the overflow.
QImage fillSquare(const QImage &image, int side)
{
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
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

CWArtwork::~CWArtwork() { cancel(); }

std::optional<QUrl> CWArtwork::loadableUrl(const std::optional<QString> &urlString)
{
    if (!urlString || urlString->trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(*urlString, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

qreal CWArtwork::placeholderSymbolSide(qreal size) { return size * kPlaceholderSymbolScale; }

void CWArtwork::setUrlString(std::optional<QString> urlString)
{
    if (urlString == m_urlString)
        return;
    m_urlString = std::move(urlString);
    start();
}

void CWArtwork::cancel()
{
    // A new generation first: the aborted load then finds itself stale.
    ++m_generation;
    m_waiting = false;
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->abort();
    }
}

void CWArtwork::start()
{
    cancel();
    m_image = QImage();
    update();
    const std::optional<QUrl> url = loadableUrl(m_urlString);
    if (!url)
        return;
    if (const QImage *cached = decodedCache().object(url->toString())) {
        display(*cached);
        Q_EMIT loadFinished(true);
        return;
    }
    if (isVisible())
        load(*url, m_generation);
    else
        m_waiting = true;
}

void CWArtwork::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_waiting)
        return;
    m_waiting = false;
    if (const std::optional<QUrl> url = loadableUrl(m_urlString))
        load(*url, m_generation);
}

void CWArtwork::display(const QImage &image)
{
    const int side = std::max(1, int(std::ceil(m_size * devicePixelRatioF())));
    m_image = fillSquare(image, side);
    m_image.setDevicePixelRatio(devicePixelRatioF());
    update();
}

QCoro::Task<> CWArtwork::load(QUrl url, quint64 generation)
{
    QPointer<CWArtwork> self(this);
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply *reply = artworkNetwork()->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBodyBytes || total > kMaxBodyBytes) {
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    });

    co_await reply;
    reply->deleteLater();
    if (!self || self->m_generation != generation)
        co_return;
    m_reply = nullptr;

    const bool ok = reply->error() == QNetworkReply::NoError && !reply->property(kTooLargeProperty).toBool();
    const QByteArray data = ok ? reply->readAll() : QByteArray();
    if (!ok || data.size() > kMaxBodyBytes) {
        Q_EMIT loadFinished(false);
        co_return;
    }

    const QImage image = co_await QtConcurrent::run(decode, data);
    if (!self || self->m_generation != generation)
        co_return;
    if (image.isNull()) {
        Q_EMIT loadFinished(false);
        co_return;
    }
    decodedCache().insert(url.toString(), new QImage(image), int(image.sizeInBytes() / 1024) + 1);
    display(image);
    Q_EMIT loadFinished(true);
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
    painter.restore();
    // The frame is stroked on the shape's edge, half inside.
    const QPainterPath frame = CWShape::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius);
    painter.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}
