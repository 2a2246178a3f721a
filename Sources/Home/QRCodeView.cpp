/*
 * Shows a payload as a QR tile, keeping the encoded image in m_code so that a repaint or a new
 * badge does not encode again.
 */
#include "Home/QRCodeView.h"

#include <QPainter>
#include <QtMath>

// The image is made from m_payload because the parameter has been moved from by then; this needs
// m_payload declared before m_code.
QRCodeView::QRCodeView(QString payload, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_payload(std::move(payload))
    , m_size(size)
    , m_code(QRCodeRenderer::image(m_payload))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("QR code"));
    setAccessibleDescription(m_payload);
    applySize();
}

QRCodeView::~QRCodeView() = default;

void QRCodeView::setPayload(const QString &payload)
{
    if (payload == m_payload)
        return;
    m_payload = payload;
    m_code = QRCodeRenderer::image(m_payload);
    setAccessibleDescription(m_payload);
    update();
}

void QRCodeView::setBadge(QRCodeRenderer::Badge badge)
{
    m_badge = std::move(badge);
    update();
}

QSize QRCodeView::sizeHint() const
{
    // Rounded up, so a fractional tile side still fits inside the whole-pixel widget.
    const int side = qCeil(QRCodeRenderer::tileSide(m_size));
    return {side, side};
}

void QRCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal side = QRCodeRenderer::tileSide(m_size);
    const QPointF origin((width() - side) / 2, (height() - side) / 2);
    QRCodeRenderer::paintTile(painter, origin, m_size, m_code, m_badge);
}

void QRCodeView::applySize()
{
    setFixedSize(sizeHint());
    updateGeometry();
}
