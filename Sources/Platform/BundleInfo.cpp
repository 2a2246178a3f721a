#include "Platform/BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

QString BundleInfo::resourcesPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/cratewise"));
}

BundleInfo BundleInfo::main()
{
    return fromFile(resourcesPath() + u'/' + QLatin1String(kFileName));
}

BundleInfo BundleInfo::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxFileBytes));
    return document.isObject() ? BundleInfo(document.object()) : BundleInfo();
}

QString BundleInfo::string(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}
