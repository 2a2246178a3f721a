/*
 * Draws a title, a count and a detail in one line by hand, without child labels. Setters store the
 * value, then announce a new size hint and a repaint. sizeHint() and paintEvent() use the same
 * fonts and spacing, so at its hinted width the heading shows in full; below that, paintEvent()
 * shortens the title first and then the detail.
 */
#include "DesignSystem/Components/CWSectionTitle.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"

namespace {

constexpr qreal kSpacing = 8;

QFont titleFont()
{
    return CWFont::font(17, QFont::DemiBold);
}
QFont countFont()
{
    // Digits of equal width keep the count from shifting as its value changes, as long as the
    // number of digits stays the same.
    return CWFont::withMonospacedDigits(CWFont::font(13, QFont::DemiBold));
}
QFont detailFont()
{
    return CWFont::font(11);
}

} // namespace

CWSectionTitle::CWSectionTitle(const QString &title, std::optional<qint64> count, std::optional<QString> detail,
                               QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_count(count)
    , m_detail(std::move(detail))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CWSectionTitle::setTitle(const QString &title)
{
    m_title = title;
    // The text decides the size hint, so the layout must ask for it again; a repaint alone would
    // keep the old width.
    updateGeometry();
    update();
}

void CWSectionTitle::setCount(std::optional<qint64> count)
{
    m_count = count;
    updateGeometry();
    update();
}

void CWSectionTitle::setDetail(std::optional<QString> detail)
{
    m_detail = std::move(detail);
    updateGeometry();
    update();
}

QString CWSectionTitle::countText() const
{
    // Zero is a count like any other and shows as 0. Only a missing count gives an empty string.
    return m_count ? QString::number(*m_count) : QString();
}

QSize CWSectionTitle::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    qreal width = title.horizontalAdvance(m_title);
    if (m_count)
        width += kSpacing + QFontMetricsF(countFont()).horizontalAdvance(countText());
    if (m_detail)
        width += kSpacing + QFontMetricsF(detailFont()).horizontalAdvance(*m_detail);
    // Rounded up, since rounding down could leave too little room and elide the title.
    return {int(std::ceil(width)), int(std::ceil(title.height()))};
}

QSize CWSectionTitle::minimumSizeHint() const
{
    // No minimum width, because painting can shorten the title and the detail.
    return {0, sizeHint().height()};
}

void CWSectionTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF title(titleFont());
    const QFontMetricsF count(countFont());
    const QFontMetricsF detail(detailFont());
    // Everything sits on the title's baseline, the title centred vertically.
    const qreal baseline = (height() - title.height()) / 2 + title.ascent();
    const qreal width = this->width();

    // The detail keeps its place at the trailing edge; the title gives way first.
    qreal detailWidth = m_detail ? detail.horizontalAdvance(*m_detail) : 0;
    const QString countShown = countText();
    const qreal countWidth = m_count ? count.horizontalAdvance(countShown) : 0;
    // In a width of 200, a count 30 wide and a detail 60 wide leave 200 - 38 - 68 = 94 for the
    // title. The result is negative when count and detail alone do not fit.
    qreal titleRoom = width - (m_count ? kSpacing + countWidth : 0) - (m_detail ? kSpacing + detailWidth : 0);
    QString titleShown = title.elidedText(m_title, Qt::ElideRight, std::max<qreal>(0, titleRoom));
    QString detailShown = m_detail.value_or(QString());
    if (titleRoom < 0 && m_detail) {
        // In a width of 80 the same texts leave -26 for the title, so the detail is cut to 80 - 38
        // - 8 = 34.
        detailWidth = std::max<qreal>(0, width - (m_count ? kSpacing + countWidth : 0) - kSpacing);
        detailShown = detail.elidedText(*m_detail, Qt::ElideRight, detailWidth);
        // Elided text can be narrower than its room, so it is measured again to end exactly at the
        // trailing edge.
        detailWidth = detail.horizontalAdvance(detailShown);
    }

    qreal x = 0;
    painter.setFont(titleFont());
    painter.setPen(CWColor::of(CWColor::Name::ink, this));
    painter.drawText(QPointF(x, baseline), titleShown);
    x += title.horizontalAdvance(titleShown);
    if (m_count) {
        x += kSpacing;
        painter.setFont(countFont());
        painter.setPen(CWColor::of(CWColor::Name::marigold, this));
        painter.drawText(QPointF(x, baseline), countShown);
    }
    if (m_detail) {
        painter.setFont(detailFont());
        painter.setPen(CWColor::of(CWColor::Name::faint, this));
        painter.drawText(QPointF(width - detailWidth, baseline), detailShown);
    }
}
