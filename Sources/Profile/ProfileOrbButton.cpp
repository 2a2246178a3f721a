/*
 * Draws the account card in paintEvent and answers the pointer through one number, the hover
 * progress between 0 and 1. Enter and leave events set its goal, the animation moves it, and each
 * step asks for a repaint in which the card scale, avatar scale and outline opacity are worked out
 * from it. The setters drop unchanged values, store a new one and repaint. The loaded photo is
 * cached beside its filename and loaded again when the name changes or the widget is shown, so
 * paintEvent works from the cached image.
 */
#include "Profile/ProfileOrbButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/PlainText.h"
#include "Profile/AccountAvatarView.h"
#include "Profile/AvatarPainter.h"

namespace {

constexpr qreal kCardRadius = 18;
constexpr qreal kPadding = 8;
constexpr qreal kAvatarSide = 46;
constexpr qreal kSpacing = 11;
constexpr qreal kTextSpacing = 2;
constexpr qreal kMinSpacer = 4;
constexpr qreal kChevronSide = 9;
constexpr qreal kDotSide = 9;
constexpr qreal kDotStroke = 2;
constexpr qreal kCardHoverScale = 1.015;
constexpr qreal kStrokeOpacity = 0.10;
constexpr qreal kStrokeHoverOpacity = 0.22;
// Room around the card for its hover growth.
constexpr int kRim = 3;
constexpr int kDefaultWidth = 224;

QFont nameFont()
{
    return CWFont::font(13, QFont::DemiBold);
}

QFont detailFont()
{
    return CWFont::font(11);
}

// Outside text on one line: line and paragraph breaks become spaces.
QString oneLine(QString text)
{
    // The parameter is a copy, so the caller's string keeps its breaks. Replacement is one for
    // one: a CR LF pair becomes two spaces.
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

// The glass card over a dark window: a faint light tint, since widgets have no
// blurred material behind them.
QColor materialFill(const QWidget *widget)
{
    return CWColor::appearanceOf(widget) == Appearance::dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 150);
}

} // namespace

ProfileOrbButton::ProfileOrbButton(const QString &displayName, const QString &avatarSeed,
                                   const std::optional<QString> &avatarPhotoFilename, const QString &detail,
                                   std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_displayName(displayName)
    , m_avatarSeed(avatarSeed)
    , m_avatarPhotoFilename(avatarPhotoFilename)
    , m_detail(detail)
    , m_photo(AccountAvatarView::loadPhoto(avatarPhotoFilename))
    , m_hoverAnimation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The height stays at the hint, which the painting's measures are built on, while the width
    // may follow the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Reached by Tab, not by a click, so a ring marks only the keyboard's place.
    setFocusPolicy(Qt::TabFocus);
    m_hoverAnimation->setDuration(CWMotion::kProfileHoverMs);
    m_hoverAnimation->setEasingCurve(CWMotion::standardCurve());
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverProgress = value.toReal();
        update();
    });
    // An empty action gets no connection, because calling an empty std::function throws. Other
    // listeners can still use clicked.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    setToolTip(CWText::toolTip(tr("Profile and settings")));
    updateLabels();
}

void ProfileOrbButton::setDisplayName(const QString &displayName)
{
    if (displayName == m_displayName)
        return;
    m_displayName = displayName;
    // The accessible name contains the display name and has to follow it.
    updateLabels();
    update();
}

void ProfileOrbButton::setAvatarSeed(const QString &avatarSeed)
{
    if (avatarSeed == m_avatarSeed)
        return;
    m_avatarSeed = avatarSeed;
    update();
}

void ProfileOrbButton::setAvatarPhotoFilename(const std::optional<QString> &avatarPhotoFilename)
{
    if (avatarPhotoFilename == m_avatarPhotoFilename)
        return;
    m_avatarPhotoFilename = avatarPhotoFilename;
    reloadPhoto();
}

void ProfileOrbButton::setDetail(const QString &detail)
{
    if (detail == m_detail)
        return;
    m_detail = detail;
    update();
}

void ProfileOrbButton::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    // Stopping leaves the progress wherever the animation had got to, so it is set to the end that
    // matches the pointer; otherwise the avatar and outline would stay half changed.
    if (reduced) {
        m_hoverAnimation->stop();
        m_hoverProgress = m_hovering ? 1 : 0;
    }
    update();
}

qreal ProfileOrbButton::cardScale() const
{
    // Reduced motion pins the card alone. The avatar and the outline still follow the progress,
    // which then jumps between 0 and 1.
    return m_reducedMotion ? 1.0 : 1.0 + (kCardHoverScale - 1.0) * m_hoverProgress;
}

qreal ProfileOrbButton::avatarScale() const
{
    return 1.0 + (AvatarPainter::kHoverScale - 1.0) * m_hoverProgress;
}

qreal ProfileOrbButton::strokeOpacity() const
{
    // Halfway through the hover this gives 0.10 + 0.12 × 0.5 = 0.16.
    return kStrokeOpacity + (kStrokeHoverOpacity - kStrokeOpacity) * m_hoverProgress;
}

QSize ProfileOrbButton::sizeHint() const
{
    // 46 + 2 × 8 for the card and 2 × 3 for the rim make a height of 68.
    return QSize(kDefaultWidth, int(kAvatarSide + 2 * kPadding) + 2 * kRim);
}

QSize ProfileOrbButton::minimumSizeHint() const
{
    // 16 + 46 + 11 + 4 + 9 + 6 = 92: room for the avatar, the gaps and the chevron, with a text
    // width of exactly 0.
    return QSize(int(2 * kPadding + kAvatarSide + kSpacing + kMinSpacer + kChevronSide) + 2 * kRim,
                 sizeHint().height());
}

void ProfileOrbButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    const qreal goal = hovering ? 1 : 0;
    m_hoverAnimation->stop();
    if (m_reducedMotion) {
        m_hoverProgress = goal;
        update();
        return;
    }
    // Starting from the current progress keeps the look from jumping when the pointer leaves
    // midway: at 0.4 it runs from 0.4 back to 0, still over the full duration.
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(goal);
    m_hoverAnimation->start();
}

void ProfileOrbButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void ProfileOrbButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void ProfileOrbButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // The filename setter skips an equal name, so this is the chance to pick up a picture that
    // changed under the same name.
    reloadPhoto();
}

bool ProfileOrbButton::hitButton(const QPoint &pos) const
{
    // Presses in the rim or outside the rounded corners do not count. The test uses the unscaled
    // card, so the target keeps its size while the drawing grows.
    return CWShape::continuousRoundedRect(cardRect(), kCardRadius).contains(QPointF(pos));
}

void ProfileOrbButton::reloadPhoto()
{
    m_photo = AccountAvatarView::loadPhoto(m_avatarPhotoFilename);
    update();
}

void ProfileOrbButton::updateLabels()
{
    setAccessibleName(tr("Open profile and settings for %1").arg(m_displayName));
}

QRectF ProfileOrbButton::cardRect() const
{
    return QRectF(rect()).adjusted(kRim, kRim, -kRim, -kRim);
}

void ProfileOrbButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    const QRectF card = cardRect();
    const qreal scale = cardScale();
    // Scaling about the card's centre needs the shift there and back; a bare scale would push the
    // card away from the top-left corner. The avatar is drawn inside this transform, so its own
    // scale multiplies with the card's.
    painter.translate(card.center());
    painter.scale(scale, scale);
    painter.translate(-card.center());

    const QPainterPath shape = CWShape::continuousRoundedRect(card, kCardRadius);
    painter.fillPath(shape, materialFill(this));
    QColor stroke(Qt::white);
    stroke.setAlphaF(float(strokeOpacity()));
    painter.strokePath(shape, QPen(stroke, 1));

    const QRectF content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // At the hinted height of 68 the content is 46 high, so the avatar fills it exactly.
    const QRectF avatar(content.left(), content.center().y() - kAvatarSide / 2, kAvatarSide, kAvatarSide);
    // The enlarged rectangle is used for the avatar's painting alone. The dot and the text are
    // placed from the plain one and do not shift as the avatar grows.
    AccountAvatarView::paint(painter, AvatarPainter::scaledAboutCentre(avatar, avatarScale()), m_avatarSeed, m_photo,
                             this);

    // The status dot sits over the avatar's bottom-right corner, its ring centred on its edge.
    const QRectF dot(avatar.right() - kDotSide, avatar.bottom() - kDotSide, kDotSide, kDotSide);
    // The pen straddles the ellipse's edge: a dot of 9 with a stroke of 2 shows 7 of fill inside a
    // ring 11 across.
    painter.setPen(QPen(CWColor::of(CWColor::Name::sidebar, this), kDotStroke));
    painter.setBrush(CWColor::of(CWColor::Name::positive, this));
    painter.drawEllipse(dot);

    const QRectF chevron(content.right() - kChevronSide, content.center().y() - kChevronSide / 2, kChevronSide,
                         kChevronSide);
    CWIcon::paint(painter, chevron, QStringLiteral("chevron.up.chevron.down"), CWColor::of(CWColor::Name::faint, this));

    const qreal textLeft = avatar.right() + kSpacing;
    // Below the minimum width the difference turns negative, so it is held at 0.
    const qreal textWidth = std::max<qreal>(0, chevron.left() - kMinSpacer - textLeft);
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF detailMetrics(detailFont());
    const qreal textHeight = nameMetrics.height() + kTextSpacing + detailMetrics.height();
    const qreal nameTop = content.center().y() - textHeight / 2;

    painter.setFont(nameFont());
    painter.setPen(CWColor::of(CWColor::Name::ink, this));
    // Breaks are replaced before eliding, so the width is measured on the single line that is
    // drawn.
    painter.drawText(QRectF(textLeft, nameTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(oneLine(m_displayName), Qt::ElideRight, textWidth));
    painter.setFont(detailFont());
    painter.setPen(CWColor::of(CWColor::Name::faint, this));
    painter.drawText(QRectF(textLeft, nameTop + nameMetrics.height() + kTextSpacing, textWidth, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(oneLine(m_detail), Qt::ElideRight, textWidth));
    if (hasFocus()) {
        // Only the keyboard gives it the focus: the ring says where Space goes.
        painter.setPen(QPen(CWColor::withOpacity(CWColor::of(CWColor::Name::marigold, this), 0.8), 2));
        // The status dot's brush could otherwise fill the path and cover the card. The path is
        // inset by 1, half the pen's width, so the ring's outer edge meets the card's edge, and
        // the radius shrinks by the same 1.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(CWShape::continuousRoundedRect(card.adjusted(1, 1, -1, -1), kCardRadius - 1));
    }
}
