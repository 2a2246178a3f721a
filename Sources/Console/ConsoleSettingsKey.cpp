#include "Console/ConsoleSettingsKey.h"

const QStringList &ConsoleSettingsKey::prefixes()
{
    static const QStringList prefixes{kPayloadPrefix, kCountsPrefix, kReadyPrefix, kOwedPrefix};
    return prefixes;
}

QString ConsoleSettingsKey::make(const QString &prefix, const QString &token)
{
    QString key = prefix;
    key.reserve(prefix.size() + token.size());
    for (const QChar c : token) {
        if (c == u'%')
            key += QLatin1String("%25");
        else if (c == u'/')
            key += QLatin1String("%2F");
        else if (c == u'\\')
            key += QLatin1String("%5C");
        else
            key += c;
    }
    return key;
}

QStringList ConsoleSettingsKey::eventKeys(const QString &token)
{
    QStringList keys;
    keys.reserve(prefixes().size());
    for (const QString &prefix : prefixes())
        keys.append(make(prefix, token));
    return keys;
}

QSet<QString> ConsoleSettingsKey::eventKeys(const QSet<QString> &tokens)
{
    QSet<QString> keys;
    for (const QString &token : tokens) {
        for (const QString &key : eventKeys(token))
            keys.insert(key);
    }
    return keys;
}

bool ConsoleSettingsKey::isEventKey(const QString &key)
{
    for (const QString &prefix : prefixes()) {
        if (key.startsWith(prefix))
            return true;
    }
    return false;
}
