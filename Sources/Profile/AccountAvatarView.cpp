/*
 * Shows an account's photo or, when none is loaded, its seed's portrait. The image is kept in
 * m_photo and painted from there; it is loaded in the constructor, on a new file name and on each
 * show. The setters ignore an unchanged value, otherwise they store it, refresh what depends on it
 * and schedule a repaint.
 */
#include "Profile/AccountAvatarView.h"

#include <cmath>

#include <QPainter>

#include "Profile/AvatarPainter.h"
#include "Profile/AvatarPhotoStore.h"
#include "Profile/HumanAvatarCatalog.h"
#include "Profile/HumanAvatarView.h"

AccountAvatarView::AccountAvatarView(const QString &seed, const std::optional<QString> &photoFilename, qreal size,
                                     bool isHovering, QWidget *parent)
    : QWidget(parent)
    , m_seed(seed)
    , m_photoFilename(photoFilename)
    , m_size(size)
    , m_hovering(isHovering)
    , m_photo(loadPhoto(photoFilename))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Needs m_photo already loaded, since the label depends on whether a photo is shown.
    updateGeometryAndLabel();
}

void AccountAvatarView::setSeed(const QString &seed)
{
    if (seed == m_seed)
        return;
    m_seed = seed;
    updateGeometryAndLabel();
    update();
}

void AccountAvatarView::setPhotoFilename(const std::optional<QString> &photoFilename)
{
    // The same name is not read again here; reloadPhoto() does that when the file itself has
    // changed.
    if (photoFilename == m_photoFilename)
        return;
    m_photoFilename = photoFilename;
    reloadPhoto();
}

void AccountAvatarView::setAvatarSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    updateGeometryAndLabel();
    update();
}

void AccountAvatarView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    // A repaint is enough: sizeHint() leaves room for the enlarged disc whether hovering or not.
    m_hovering = hovering;
    update();
}

void AccountAvatarView::reloadPhoto()
{
    m_photo = loadPhoto(m_photoFilename);
    updateGeometryAndLabel();
    update();
}

QImage AccountAvatarView::loadPhoto(const std::optional<QString> &photoFilename)
{
    return photoFilename ? AvatarPhotoStore::loadPhoto(*photoFilename) : QImage();
}

void AccountAvatarView::paint(QPainter &painter, const QRectF &disc, const QString &seed, const QImage &photo,
                              const QWidget *colours)
{
    // A missing file name also arrives here as a null image, through loadPhoto().
    if (photo.isNull())
        HumanAvatarView::paint(painter, disc, seed, std::nullopt, colours);
    else
        AvatarPainter::paintImageDisc(painter, disc, photo, colours);
}

QSize AccountAvatarView::sizeHint() const
{
    // A size of 40.5 rounds up to 41, plus the hover margin on both sides.
    const int side = int(std::ceil(m_size)) + 2 * AvatarPainter::hoverMargin(m_size);
    return QSize(side, side);
}

void AccountAvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame(QPointF(0, 0), QSizeF(m_size, m_size));
    // The widget is larger than the disc by the margins and the rounding, so the disc is centred
    // at its exact size.
    const QRectF disc = frame.translated(QRectF(rect()).center() - frame.center());
    paint(painter, AvatarPainter::scaledAboutCentre(disc, m_hovering ? AvatarPainter::kHoverScale : 1.0), m_seed,
          m_photo, this);
}

void AccountAvatarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reloadPhoto();
}

void AccountAvatarView::updateGeometryAndLabel()
{
    setFixedSize(sizeHint());
    setAccessibleName(showsPhoto() ? tr("Profile photo")
                                   : HumanAvatarView::accessibleLabel(HumanAvatarCatalog::edition(m_seed)));
}
