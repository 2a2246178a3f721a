#include "Profile/AvatarPortraitCell.h"

#include <QPainter>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "Profile/HumanAvatarCatalog.h"
#include "Profile/HumanAvatarView.h"

namespace {

constexpr int kRingPadding = 4;
constexpr int kCaptionSpacing = 8;
constexpr int kBadgeSide = 18;
constexpr int kMinWidth = 10;

QFont captionFont()
{
    return CWFont::font(11);
}

QString caption(const QString &seed)
{
    return HumanAvatarCatalog::names().value(HumanAvatarCatalog::index(seed));
}

} // namespace

AvatarPortraitCell::AvatarPortraitCell(const QString &seed, QWidget *parent)
    : QAbstractButton(parent)
    , m_seed(seed)
{
    // Checkable so the selection reaches accessibility as the checked state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(accessibleLabel(seed));
}

QString AvatarPortraitCell::accessibleLabel(const QString &seed)
{
    const QString edition = HumanAvatarCatalog::isDJEditionSeed(seed) ? tr("DJ") : tr("original");
    return tr("Choose %1 %2 portrait").arg(caption(seed), edition);
}

QSize AvatarPortraitCell::sizeHint() const
{
    const int ring = kPortraitSide + 2 * kRingPadding;
    return QSize(ring, ring + kCaptionSpacing + QFontMetrics(captionFont()).height());
}

QSize AvatarPortraitCell::minimumSizeHint() const
{
    return QSize(kMinWidth, sizeHint().height());
}

void AvatarPortraitCell::nextCheckState()
{
    // The editor decides what is selected.
}

void AvatarPortraitCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const bool selected = isChecked();

    const int ringSide = kPortraitSide + 2 * kRingPadding;
    const QRectF ring((width() - ringSide) / 2.0, 0, ringSide, ringSide);
    const QRectF disc = ring.adjusted(kRingPadding, kRingPadding, -kRingPadding, -kRingPadding);
    HumanAvatarView::paint(painter, disc, m_seed, std::nullopt, this);

    const qreal ringWidth = selected ? 2 : 1;
    painter.setPen(QPen(CWColor::of(selected ? CWColor::Name::marigold : CWColor::Name::line, this), ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2));

    if (selected) {
        const QRectF badge(ring.right() - kBadgeSide, ring.bottom() - kBadgeSide, kBadgeSide, kBadgeSide);
        // The symbol's check is cut out of its disc; the base-coloured circle behind
        // it shows through as the check.
        painter.setPen(Qt::NoPen);
        painter.setBrush(CWColor::of(CWColor::Name::base, this));
        painter.drawEllipse(badge.adjusted(2, 2, -2, -2));
        CWIcon::paint(painter, badge, QStringLiteral("checkmark.circle.fill"),
                      CWColor::of(CWColor::Name::marigold, this));
    }

    painter.setFont(captionFont());
    painter.setPen(CWColor::of(selected ? CWColor::Name::ink : CWColor::Name::muted, this));
    const QFontMetrics metrics(captionFont());
    const QRect captionRect(0, int(ring.bottom()) + kCaptionSpacing, width(), metrics.height());
    painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(caption(m_seed), Qt::ElideRight, width()));
}
