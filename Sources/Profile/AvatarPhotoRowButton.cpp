#include "Profile/AvatarPhotoRowButton.h"

#include <QPainter>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Colors.h"
#include "Profile/AccountAvatarView.h"

namespace {

constexpr int kPadding = 14;
constexpr int kSpacing = 14;
constexpr int kBadgeSide = 52;
constexpr int kBadgeSymbolSide = 17;
constexpr int kTextSpacing = 3;
constexpr int kChevronSide = 11;
constexpr qreal kPhotoOutlineOpacity = 0.48;

QFont titleFont()
{
    return CWFont::font(13, QFont::DemiBold);
}

QFont hintFont()
{
    return CWFont::font(11);
}

} // namespace

AvatarPhotoRowButton::AvatarPhotoRowButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title());
}

void AvatarPhotoRowButton::setChoice(const QString &seed, const std::optional<QString> &photoFilename)
{
    m_seed = seed;
    if (photoFilename != m_photoFilename || (photoFilename && m_photo.isNull())) {
        m_photoFilename = photoFilename;
        m_photo = AccountAvatarView::loadPhoto(photoFilename);
    }
    setAccessibleName(title());
    update();
}

QString AvatarPhotoRowButton::title() const
{
    return isPhotoMode() ? tr("Change your photo") : tr("Use your photo");
}

QSize AvatarPhotoRowButton::sizeHint() const
{
    return QSize(360, kBadgeSide + 2 * kPadding);
}

QSize AvatarPhotoRowButton::minimumSizeHint() const
{
    return QSize(kBadgeSide + 2 * kPadding, kBadgeSide + 2 * kPadding);
}

void AvatarPhotoRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const bool photoMode = isPhotoMode();

    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = CWShape::continuousRoundedRect(card);
    painter.fillPath(shape, CWColor::of(photoMode ? CWColor::Name::marigoldWash : CWColor::Name::sunken, this));
    QColor outline = CWColor::of(photoMode ? CWColor::Name::marigold : CWColor::Name::line, this);
    if (photoMode)
        outline.setAlphaF(float(kPhotoOutlineOpacity));
    painter.strokePath(shape, QPen(outline, 1));

    const QRectF badge(kPadding, (height() - kBadgeSide) / 2.0, kBadgeSide, kBadgeSide);
    if (photoMode) {
        AccountAvatarView::paint(painter, badge, m_seed, m_photo, this);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CWColor::of(CWColor::Name::raised, this));
        painter.drawEllipse(badge);
        const QRectF symbol(badge.center().x() - kBadgeSymbolSide / 2.0, badge.center().y() - kBadgeSymbolSide / 2.0,
                            kBadgeSymbolSide, kBadgeSymbolSide);
        CWIcon::paint(painter, symbol, QStringLiteral("photo.badge.plus"), CWColor::of(CWColor::Name::muted, this));
    }

    const QRectF chevron(width() - kPadding - kChevronSide, (height() - kChevronSide) / 2.0, kChevronSide,
                         kChevronSide);
    CWIcon::paint(painter, chevron, QStringLiteral("chevron.right"), CWColor::of(CWColor::Name::faint, this));

    const qreal textLeft = badge.right() + kSpacing;
    const qreal textWidth = std::max<qreal>(0, chevron.left() - kSpacing - textLeft);
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF hintMetrics(hintFont());
    const qreal top = (height() - titleMetrics.height() - kTextSpacing - hintMetrics.height()) / 2;
    painter.setFont(titleFont());
    painter.setPen(CWColor::of(CWColor::Name::ink, this));
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(), Qt::ElideRight, textWidth));
    painter.setFont(hintFont());
    painter.setPen(CWColor::of(CWColor::Name::muted, this));
    painter.drawText(QRectF(textLeft, top + titleMetrics.height() + kTextSpacing, textWidth, hintMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     hintMetrics.elidedText(tr("You can crop and zoom before saving."), Qt::ElideRight, textWidth));
}
