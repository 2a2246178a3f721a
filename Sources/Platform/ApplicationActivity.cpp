#include "Platform/ApplicationActivity.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<ApplicationActivity> s_shared;
}

ApplicationActivity *ApplicationActivity::shared()
{
    if (!s_shared)
        s_shared = new ApplicationActivity(QCoreApplication::instance());
    return s_shared;
}

ApplicationActivity::ApplicationActivity(QObject *parent)
    : QObject(parent)
{}

void ApplicationActivity::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT isActiveChanged();
    if (m_active)
        Q_EMIT becameActive();
}
