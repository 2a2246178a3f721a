#include "Home/NewSessionPreviewStage.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Motion.h"
#include "TableCards/TableCardView.h"

using CWColor::Name;

NewSessionPreviewStage::NewSessionPreviewStage(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("previewStage"));
    m_animation->setDuration(CWMotion::kPlacementMs);
    m_animation->setEasingCurve(CWMotion::stageCurve());
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        // The card may change while it swaps in (typing): draw it as it is now.
        if (m_card)
            m_entering = m_card->grab();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &NewSessionPreviewStage::finishSwap);
}

void NewSessionPreviewStage::setCard(TableCardView *card, bool animated)
{
    const bool swap = animated && m_card && isVisible();
    if (swap) {
        finishSwap();
        m_leaving = m_card->grab();
    }
    m_card = card;
    if (!swap) {
        update();
        return;
    }
    m_card->hide();
    m_entering = m_card->grab();
    m_progress = 0;
    m_animation->start();
}

bool NewSessionPreviewStage::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void NewSessionPreviewStage::finishSwap()
{
    m_animation->stop();
    m_leaving = QPixmap();
    m_entering = QPixmap();
    if (m_card && m_card->isHidden())
        m_card->show();
    update();
}

void NewSessionPreviewStage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    panel.addRoundedRect(bounds, 20, 20);
    // The thin material: a faint light tint, since widgets have nothing blurred behind them.
    painter.fillPath(panel, CWColor::appearanceOf(this) == Appearance::dark ? QColor(255, 255, 255, 18)
                                                                            : QColor(255, 255, 255, 150));
    painter.setPen(QPen(CWColor::of(Name::line, this), 1));
    painter.drawPath(panel);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(14, 14, -14, -14), 18, 18);
    painter.fillPath(inner, CWColor::of(Name::sunken, this));

    const QRectF slot = cardSlot();
    if (!isAnimating()) {
        if (m_card)
            paintShadow(painter, QRectF(m_card->geometry()), 1);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintCard(painter, m_leaving, slot, 1 + 0.03 * m_progress, 1 - m_progress);
    paintCard(painter, m_entering, slot, 0.94 + 0.06 * m_progress, m_progress);
}

// Where the layout places the card: centred.
QRectF NewSessionPreviewStage::cardSlot() const
{
    const QSizeF size(TableCardView::kWidth, TableCardView::kHeight);
    return QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size);
}

QRectF NewSessionPreviewStage::scaled(const QRectF &rect, qreal scale)
{
    const QSizeF size = rect.size() * scale;
    return QRectF(rect.center() - QPointF(size.width(), size.height()) / 2, size);
}

// Black at 0.18, blurred 18, 10 down: layered fills feather the edge.
void NewSessionPreviewStage::paintShadow(QPainter &painter, const QRectF &card, qreal opacity)
{
    constexpr int kBlur = 18;
    const QRectF shape = card.translated(0, 10);
    painter.save();
    painter.setPen(Qt::NoPen);
    QColor layer(0, 0, 0);
    layer.setAlphaF(float(0.18 * opacity / kBlur));
    painter.setBrush(layer);
    for (int i = 0; i < kBlur; ++i) {
        const qreal grow = kBlur / 2.0 - i;
        painter.drawRoundedRect(shape.adjusted(-grow, -grow, grow, grow), 16 + qMax(0.0, grow), 16 + qMax(0.0, grow));
    }
    painter.restore();
}

void NewSessionPreviewStage::paintCard(QPainter &painter, const QPixmap &picture, const QRectF &slot, qreal scale,
                                       qreal opacity)
{
    if (picture.isNull() || opacity <= 0)
        return;
    const QRectF target = scaled(slot, scale);
    paintShadow(painter, target, opacity);
    painter.save();
    painter.setOpacity(opacity);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
    painter.restore();
}
