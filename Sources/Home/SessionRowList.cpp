#include "Home/SessionRowList.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include "DesignSystem/Colors.h"

namespace {

constexpr qreal kCardRadius = 12;
// Rows made beyond each edge of the viewport, so a scroll step finds them ready.
constexpr int kOverscanRows = 2;

} // namespace

SessionRowList::SessionRowList(QList<SessionSummary> sessions, RowFactory makeRow, QScrollArea *scrollArea,
                               QWidget *parent)
    : QWidget(parent)
    , m_sessions(std::move(sessions))
    , m_makeRow(std::move(makeRow))
    , m_scrollArea(scrollArea)
{
    if (!m_sessions.isEmpty() && m_makeRow) {
        // constFirst: first() would detach, copying every event of a shared list.
        QWidget *first = m_makeRow(m_sessions.constFirst(), this);
        m_rowHeight = std::max(first->sizeHint().height(), first->minimumHeight());
        first->hide();
        m_rows.insert(0, first);
    }
    setFixedHeight(int(std::min<qint64>(qint64(m_rowHeight) * m_sessions.size(), QWIDGETSIZE_MAX)));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (m_scrollArea) {
        connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &SessionRowList::placeRows);
        m_scrollArea->viewport()->installEventFilter(this);
    }
}

QList<QWidget *> SessionRowList::rowWidgets() const
{
    QList<qsizetype> indexes = m_rows.keys();
    std::sort(indexes.begin(), indexes.end());
    QList<QWidget *> rows;
    for (const qsizetype index : indexes)
        rows.append(m_rows.value(index));
    return rows;
}

QSize SessionRowList::sizeHint() const { return {QWidget::sizeHint().width(), height()}; }

bool SessionRowList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void SessionRowList::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeRows();
}

void SessionRowList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows are clipped to the card's rounded shape, built from its corners: a
    // polygon region as tall as a long list is slow and leaks in Qt.
    const QRect bounds = rect();
    const int d = int(2 * kCardRadius);
    const int r = int(kCardRadius);
    if (bounds.width() > d && bounds.height() > d) {
        QRegion shape = QRegion(bounds.adjusted(0, r, 0, -r)) + QRegion(bounds.adjusted(r, 0, -r, 0));
        for (const QPoint &corner : {bounds.topLeft(), QPoint(bounds.right() - d + 1, bounds.top()),
                                     QPoint(bounds.left(), bounds.bottom() - d + 1),
                                     QPoint(bounds.right() - d + 1, bounds.bottom() - d + 1)})
            shape += QRegion(QRect(corner, QSize(d, d)), QRegion::Ellipse);
        setMask(shape);
    }
    placeRows();
}

void SessionRowList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeRows();
}

void SessionRowList::placeRows()
{
    if (m_rowHeight <= 0 || m_sessions.isEmpty())
        return;
    // The part of the card the viewport shows; all of it while there is no viewport.
    QRect shown = rect();
    if (m_scrollArea) {
        QWidget *viewport = m_scrollArea->viewport();
        if (viewport->isAncestorOf(this))
            shown = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(rect());
    }
    qsizetype first = 0;
    qsizetype last = -1;
    if (!shown.isEmpty()) {
        first = std::max<qsizetype>(0, shown.top() / m_rowHeight - kOverscanRows);
        last = std::min<qsizetype>(m_sessions.size() - 1, shown.bottom() / m_rowHeight + kOverscanRows);
    }

    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype index = first; index <= last; ++index) {
        QWidget *row = m_rows.value(index);
        if (!row) {
            row = m_makeRow(m_sessions.at(index), this);
            m_rows.insert(index, row);
        }
        row->setGeometry(0, int(index * m_rowHeight), width(), m_rowHeight);
        row->show();
    }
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
