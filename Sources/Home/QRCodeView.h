#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "TableCards/QRCodeRenderer.h"

// The QR code of a payload on its white rounded tile, with an optional centre
// badge. Its fixed size is the code area plus the white margin on every side.
// When the payload cannot be encoded it shows a QR symbol in place of the code.
class QRCodeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QRCodeView)

public:
    QRCodeView(QString payload, qreal size, QWidget *parent = nullptr);
    ~QRCodeView() override;

    const QString &payload() const { return m_payload; }
    void setPayload(const QString &payload);

    const QRCodeRenderer::Badge &badge() const { return m_badge; }
    void setBadge(QRCodeRenderer::Badge badge);

    // Whether the payload could be encoded.
    bool hasCode() const { return !m_code.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySize();

    QString m_payload;
    qreal m_size;
    QRCodeRenderer::Badge m_badge;
    QImage m_code; // of m_payload, made again only when it changes
};
