#include "DesignSystem/Components/CWBrandLockup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWBrandMark.h"

namespace {
constexpr int kSpacing = 9;
constexpr qreal kNameTracking = -0.35;
} // namespace

CWBrandLockup::CWBrandLockup(int markSize, QWidget *parent)
    : QWidget(parent)
    , m_mark(new CWBrandMark(markSize, this))
    , m_name(new QLabel(tr("Cratewise"), this))
{
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(CWFont::tracked(CWFont::font(17, QFont::DemiBold), kNameTracking));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_mark, 0, Qt::AlignVCenter);
    layout->addWidget(m_name, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Cratewise"));
    applyColors();
}

void CWBrandLockup::applyColors()
{
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::WindowText, CWColor::of(CWColor::Name::ink, this));
    m_name->setPalette(palette);
}

void CWBrandLockup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyColors();
}

void CWBrandLockup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyColors();
}
