#include "Console/ConsoleSettingsKey.h"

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
