#include "Auth/Steps/SignInAvatarButton.h"

#include <QPainter>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "Profile/AccountAvatarView.h"
#include "Profile/HumanAvatarView.h"

namespace {
constexpr qreal kAvatarSide = 48;
constexpr qreal kInset = 3;
constexpr qreal kSymbolSide = 17;
} // namespace

SignInAvatarButton::SignInAvatarButton(Kind kind, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SignInAvatarButton::setSeed(const QString &seed)
{
    if (m_seed == seed)
        return;
    m_seed = seed;
    update();
}

void SignInAvatarButton::setPhotoFilename(const std::optional<QString> &photoFilename)
{
    if (m_photoFilename == photoFilename && (m_photoFilename.has_value() != m_photo.isNull()))
        return;
    m_photoFilename = photoFilename;
    m_photo = AccountAvatarView::loadPhoto(photoFilename);
    update();
}

void SignInAvatarButton::setChosen(bool chosen)
{
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    update();
}

QSize SignInAvatarButton::sizeHint() const
{
    const int side = int(kAvatarSide + 2 * kInset);
    return {side, side};
}

bool SignInAvatarButton::hitButton(const QPoint &pos) const
{
    const QPointF centre = QRectF(rect()).center();
    const QPointF delta = QPointF(pos) - centre;
    const qreal radius = kAvatarSide / 2 + kInset;
    return delta.x() * delta.x() + delta.y() * delta.y() <= radius * radius;
}

void SignInAvatarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(QPointF(0, 0), QSizeF(sizeHint()))
                             .translated((width() - sizeHint().width()) / 2.0, (height() - sizeHint().height()) / 2.0);
    const QRectF disc = outer.adjusted(kInset, kInset, -kInset, -kInset);

    if (m_kind == Kind::portrait) {
        HumanAvatarView::paint(painter, disc, m_seed, std::nullopt, this);
    } else if (m_photoFilename) {
        AccountAvatarView::paint(painter, disc, m_seed, m_photo, this);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CWColor::of(CWColor::Name::raised, this));
        painter.drawEllipse(disc);
        const QRectF symbol(disc.center() - QPointF(kSymbolSide / 2, kSymbolSide / 2),
                            QSizeF(kSymbolSide, kSymbolSide));
        CWIcon::paint(painter, symbol, QStringLiteral("photo.badge.plus"), CWColor::of(CWColor::Name::muted, this));
    }

    // The ring: marigold for the choice; the photo slot keeps a hairline otherwise.
    qreal ring = 0;
    QColor ringColor;
    if (m_chosen) {
        ring = 2;
        ringColor = CWColor::of(CWColor::Name::marigold, this);
    } else if (m_kind == Kind::photo) {
        ring = 1;
        ringColor = CWColor::of(CWColor::Name::line, this);
    }
    if (ring > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ringColor, ring));
        painter.drawEllipse(outer.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }
    if (hasFocus()) {
        painter.setPen(QPen(CWColor::withOpacity(CWColor::of(CWColor::Name::ink, this), 0.5), 1, Qt::DotLine));
        painter.drawEllipse(outer.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
