#include "Home/PlacementChoiceRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWSymbol.h"
#include "DesignSystem/Motion.h"

namespace {

using CWColor::Name;

QColor mixed(const QColor &from, const QColor &to, qreal t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

QString markSymbol(bool checked)
{
    return checked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

} // namespace

PlacementChoiceRow::PlacementChoiceRow(const QString &title, const QString &detail, const QString &symbol,
                                       QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_icon = new CWSymbol(m_symbol, 16, Name::muted, this);
    m_icon->setFixedWidth(24);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new CWLabel(title, 13, QFont::DemiBold, Name::ink, this));
    QLabel *detailLabel = new CWLabel(detail, 11, QFont::Normal, Name::muted, this);
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    m_mark = new CWSymbol(markSymbol(false), 16, Name::faint, this);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    // The whole row is the button.
    for (QLabel *label : findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(CWMotion::kPlacementMs);
    m_animation->setEasingCurve(CWMotion::stageCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selection = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        m_animation->stop();
        if (m_animated && isVisible()) {
            m_animation->setStartValue(m_selection);
            m_animation->setEndValue(checked ? 1.0 : 0.0);
            m_animation->start();
        } else {
            m_selection = checked ? 1.0 : 0.0;
        }
        refresh();
    });
}

void PlacementChoiceRow::setAnimated(bool animated)
{
    m_animated = animated;
    if (!animated && m_animation->state() == QAbstractAnimation::Running) {
        m_animation->stop();
        m_selection = isChecked() ? 1.0 : 0.0;
        update();
    }
}

bool PlacementChoiceRow::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize PlacementChoiceRow::sizeHint() const
{
    return layout()->sizeHint();
}

void PlacementChoiceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, mixed(CWColor::of(Name::sunken, this), CWColor::of(Name::selected, this), m_selection));
    painter.setPen(QPen(
        mixed(CWColor::of(Name::line, this), CWColor::withOpacity(CWColor::of(Name::ink, this), 0.28), m_selection),
        1));
    painter.drawPath(path);
}

void PlacementChoiceRow::refresh()
{
    m_icon->setSymbol(m_symbol, isChecked() ? Name::ink : Name::muted);
    m_mark->setSymbol(markSymbol(isChecked()), isChecked() ? Name::ink : Name::faint);
    update();
}
