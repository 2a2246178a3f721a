#include "Profile/HumanAvatarView.h"

#include <cmath>

#include <QImageReader>
#include <QMutex>
#include <QPainter>

#include "Profile/AvatarPainter.h"
#include "Profile/HumanAvatarCatalog.h"

// The portraits are compiled into this library; a static library needs the
// resource registered by name. Outside any namespace, as Qt requires.
static void registerPortraitResources()
{
    Q_INIT_RESOURCE(cratewise_portraits);
}

HumanAvatarView::HumanAvatarView(const QString &seed, qreal size, bool isHovering, std::optional<AvatarEdition> edition,
                                 QWidget *parent)
    : QWidget(parent)
    , m_seed(seed)
    , m_size(size)
    , m_hovering(isHovering)
    , m_edition(edition)
{
    setAttribute(Qt::WA_TranslucentBackground);
    updateGeometryAndLabel();
}

void HumanAvatarView::setSeed(const QString &seed)
{
    if (seed == m_seed)
        return;
    m_seed = seed;
    updateGeometryAndLabel();
    update();
}

void HumanAvatarView::setAvatarSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    updateGeometryAndLabel();
    update();
}

void HumanAvatarView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

AvatarEdition HumanAvatarView::shownEdition() const
{
    return m_edition.value_or(HumanAvatarCatalog::edition(m_seed));
}

QString HumanAvatarView::resourceName() const
{
    return HumanAvatarCatalog::assetName(m_seed, m_edition);
}

bool HumanAvatarView::showsPortrait() const
{
    return !decodedPortrait(resourceName()).isNull();
}

QString HumanAvatarView::accessibleLabel(AvatarEdition edition)
{
    return edition == AvatarEdition::dj ? tr("3D DJ portrait with headphones") : tr("3D human portrait");
}

QImage HumanAvatarView::thumbnail(const QString &resourceName)
{
    QImageReader reader(QStringLiteral(":/portraits/") + resourceName + QStringLiteral(".png"), "png");
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (size.width() > kThumbnailMaxPixels || size.height() > kThumbnailMaxPixels)
        reader.setScaledSize(size.scaled(kThumbnailMaxPixels, kThumbnailMaxPixels, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(1);
    return image;
}

QImage HumanAvatarView::decodedPortrait(const QString &resourceName)
{
    // Each portrait is decoded the first time it is drawn and kept for the life of
    // the process: a window showing one portrait decodes only that one.
    static QMutex mutex;
    static QHash<QString, QImage> decoded; // a null image: missing or undecodable
    const QMutexLocker lock(&mutex);
    if (const auto found = decoded.constFind(resourceName); found != decoded.constEnd())
        return *found;
    static const bool registered = [] {
        registerPortraitResources();
        return true;
    }();
    Q_UNUSED(registered);
    return *decoded.insert(resourceName, thumbnail(resourceName));
}

const QHash<QString, QImage> &HumanAvatarView::images()
{
    // Built once, under the thread-safe initialisation of a local static.
    static const QHash<QString, QImage> table = [] {
        QHash<QString, QImage> all;
        for (AvatarEdition edition : AvatarEditions::allCases) {
            for (int index = 0; index < HumanAvatarCatalog::kPortraitCount; ++index) {
                const QString name = HumanAvatarCatalog::assetName(HumanAvatarCatalog::seed(QString(), index, edition));
                QImage image = decodedPortrait(name);
                if (!image.isNull())
                    all.insert(name, std::move(image));
            }
        }
        return all;
    }();
    return table;
}

QImage HumanAvatarView::portrait(const QString &seed, std::optional<AvatarEdition> edition)
{
    return decodedPortrait(HumanAvatarCatalog::assetName(seed, edition));
}

void HumanAvatarView::paint(QPainter &painter, const QRectF &disc, const QString &seed,
                            std::optional<AvatarEdition> edition, const QWidget *colours)
{
    const QImage image = portrait(seed, edition);
    if (image.isNull())
        AvatarPainter::paintPlaceholderDisc(painter, disc, colours);
    else
        AvatarPainter::paintImageDisc(painter, disc, image, colours);
}

QSize HumanAvatarView::sizeHint() const
{
    const int side = int(std::ceil(m_size)) + 2 * AvatarPainter::hoverMargin(m_size);
    return QSize(side, side);
}

void HumanAvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame(QPointF(0, 0), QSizeF(m_size, m_size));
    const QRectF disc = frame.translated(QRectF(rect()).center() - frame.center());
    paint(painter, AvatarPainter::scaledAboutCentre(disc, m_hovering ? AvatarPainter::kHoverScale : 1.0), m_seed,
          m_edition, this);
}

void HumanAvatarView::updateGeometryAndLabel()
{
    setFixedSize(sizeHint());
    setAccessibleName(accessibleLabel(shownEdition()));
}
