#include "Profile/ProfileAvatarButton.h"

#include <QPainter>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "Profile/AccountAvatarView.h"

namespace {

using CWColor::Name;

constexpr int kBadgeSide = 23;

// A marigold disc with a camera in it, ringed in the sheet's base colour.
class Badge final : public QWidget {
public:
    explicit Badge(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(CWColor::of(Name::base, this), 2));
        painter.setBrush(CWColor::of(Name::marigold, this));
        painter.drawEllipse(circle);
        const int side = 10;
        const QPixmap camera =
            CWIcon::pixmap(QStringLiteral("camera.fill"), side, CWColor::of(Name::base, this), devicePixelRatioF());
        painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), camera);
    }
};

} // namespace

ProfileAvatarButton::ProfileAvatarButton(AccountAvatarView *avatar, QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(int(kAvatarSize), int(kAvatarSize));
    avatar->setParent(this);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar->move(0, 0);
    auto *badge = new Badge(this);
    badge->setGeometry(int(kAvatarSize) - kBadgeSide + 2, int(kAvatarSize) - kBadgeSide + 2, kBadgeSide, kBadgeSide);
    setFixedSize(int(kAvatarSize) + 2, int(kAvatarSize) + 2);
    badge->raise();
}

// The avatar and the badge draw it all.
void ProfileAvatarButton::paintEvent(QPaintEvent *) {}
