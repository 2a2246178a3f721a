#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QPainter;
class QVariantAnimation;
class TableCardView;

// The new-event sheet's preview stage: its rounded panel, the card's shadow,
// and the swap of one card for the next. During a swap the cards are drawn
// from pictures of them, the new one growing from 0.94 and fading in while the
// old one grows to 1.03 and fades out; the live card shows again when the swap
// ends. The card is a child the sheet lays out on the stage.
// Owner: the new-event sheet. Thread: GUI.
class NewSessionPreviewStage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewSessionPreviewStage)

public:
    explicit NewSessionPreviewStage(QWidget *parent = nullptr);

    // Shows `card`, swapping it in for the one shown when `animated`.
    void setCard(TableCardView *card, bool animated);
    bool isAnimating() const;
    // Ends a swap at once, the live card shown.
    void finishSwap();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF cardSlot() const;
    static QRectF scaled(const QRectF &rect, qreal scale);
    static void paintShadow(QPainter &painter, const QRectF &card, qreal opacity);
    static void paintCard(QPainter &painter, const QPixmap &picture, const QRectF &slot, qreal scale, qreal opacity);

    QVariantAnimation *m_animation;
    QPointer<TableCardView> m_card;
    QPixmap m_leaving;
    QPixmap m_entering;
    qreal m_progress = 0;
};
