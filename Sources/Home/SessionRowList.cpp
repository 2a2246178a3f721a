#include "Home/SessionRowList.h"

#include <QPainter>
#include <QPainterPath>

#include "DesignSystem/Colors.h"

namespace {

constexpr qreal kCardRadius = 12;
// Rows made beyond each edge of the viewport, so a scroll step finds them ready.
constexpr int kOverscanRows = 2;

CWLazyRowList::RowFactory rowsOf(QList<SessionSummary> sessions, SessionRowList::RowFactory makeRow)
{
    if (!makeRow)
        return {};
    return [sessions = std::move(sessions), makeRow = std::move(makeRow)](qsizetype index, QWidget *parent) {
        // at(): operator[] would detach, copying every event of a shared list.
        return makeRow(sessions.at(index), parent);
    };
}

} // namespace

SessionRowList::SessionRowList(QList<SessionSummary> sessions, RowFactory makeRow, QScrollArea *scrollArea,
                               QWidget *parent)
    : CWLazyRowList(sessions.size(), rowsOf(sessions, std::move(makeRow)), scrollArea, parent)
{
    setUniformRowHeight(0);
    setOverscan(kOverscanRows * rowHeight());
}

void SessionRowList::resizeEvent(QResizeEvent *event)
{
    // Rows are clipped to the card's rounded shape, built from its corners: a
    // polygon region as tall as a long list is slow and leaks in Qt.
    const QRect bounds = rect();
    const int d = int(2 * kCardRadius);
    const int r = int(kCardRadius);
    if (bounds.width() > d && bounds.height() > d) {
        QRegion shape = QRegion(bounds.adjusted(0, r, 0, -r)) + QRegion(bounds.adjusted(r, 0, -r, 0));
        for (const QPoint &corner :
             {bounds.topLeft(), QPoint(bounds.right() - d + 1, bounds.top()),
              QPoint(bounds.left(), bounds.bottom() - d + 1), QPoint(bounds.right() - d + 1, bounds.bottom() - d + 1)})
            shape += QRegion(QRect(corner, QSize(d, d)), QRegion::Ellipse);
        setMask(shape);
    }
    CWLazyRowList::resizeEvent(event);
}

void SessionRowList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.fillPath(path, CWColor::of(CWColor::Name::sunken, this));
    painter.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
    painter.drawPath(path);
}
