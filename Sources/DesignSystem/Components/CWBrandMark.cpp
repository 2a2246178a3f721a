#include "DesignSystem/Components/CWBrandMark.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Colors.h"

CWBrandMark::CWBrandMark(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CWBrandMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    const QIcon appIcon = QGuiApplication::windowIcon();
    if (!appIcon.isNull()) {
        const qreal ratio = devicePixelRatioF();
        const QPixmap image = appIcon.pixmap(QSize(m_size, m_size), ratio);
        painter.drawPixmap(bounds, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
        return;
    }
    painter.fillPath(CWShape::continuousRoundedRect(bounds, m_size * 0.225),
                     CWColor::of(CWColor::Name::marigoldWash, this));
    const qreal inset = m_size * 0.22;
    CWIcon::paint(painter, bounds.adjusted(inset, inset, -inset, -inset), QStringLiteral("music.note.list"),
                  CWColor::of(CWColor::Name::marigold, this));
}
