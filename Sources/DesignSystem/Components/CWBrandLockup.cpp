/*
 * Lays the brand mark and the name side by side, centred on one another vertically, as a single
 * widget.
 */
#include "DesignSystem/Components/CWBrandLockup.h"

#include <QHBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWBrandMark.h"
#include "DesignSystem/Components/CWLabel.h"

namespace {
constexpr int kSpacing = 9;
constexpr qreal kNameTracking = -0.35;
} // namespace

CWBrandLockup::CWBrandLockup(int markSize, QWidget *parent)
    : QWidget(parent)
    , m_mark(new CWBrandMark(markSize, this))
    , m_name(new CWLabel(tr("Cratewise"), CWFont::tracked(CWFont::font(17, QFont::DemiBold), kNameTracking),
                         CWColor::Name::ink, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_mark, 0, Qt::AlignVCenter);
    layout->addWidget(m_name, 0, Qt::AlignVCenter);
    // Fixed in both directions, so a surrounding layout keeps the lockup at its size hint and does
    // not stretch the gap between mark and name.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Cratewise"));
}
