#include "Platform/KeyringStatus.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {
QPointer<KeyringStatus> s_shared;
}

KeyringStatus::KeyringStatus(QObject *parent)
    : QObject(parent)
{}

KeyringStatus *KeyringStatus::shared()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!s_shared)
        s_shared = new KeyringStatus(QCoreApplication::instance());
    return s_shared;
}

void KeyringStatus::report(Trouble trouble)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        shared()->setTrouble(trouble);
    else
        QMetaObject::invokeMethod(
            app, [trouble] { shared()->setTrouble(trouble); }, Qt::QueuedConnection);
}

void KeyringStatus::setTrouble(Trouble trouble)
{
    if (trouble == m_trouble)
        return;
    m_trouble = trouble;
    Q_EMIT troubleChanged(trouble);
}
