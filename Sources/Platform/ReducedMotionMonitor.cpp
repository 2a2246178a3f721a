#include "Platform/ReducedMotionMonitor.h"

#include "Platform/ReduceMotionSetting.h"

ReducedMotionMonitor::ReducedMotionMonitor(QObject *parent)
    : ReducedMotionMonitor(new ReduceMotionSetting(QDBusConnection::sessionBus()), parent)
{}

ReducedMotionMonitor::ReducedMotionMonitor(ReduceMotionSetting *setting, QObject *parent)
    : QObject(parent)
    , m_setting(setting)
{
    m_setting->setParent(this);
    m_isReduced = m_setting->isReduced();
    connect(m_setting, &ReduceMotionSetting::reducedChanged, this, &ReducedMotionMonitor::setReduced);
}

void ReducedMotionMonitor::setReduced(bool reduced)
{
    if (reduced == m_isReduced)
        return;
    m_isReduced = reduced;
    Q_EMIT isReducedChanged(reduced);
}
