#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// Helpers that derive variants of a JSON fixture: set, null or remove one
// value at a slash-separated path ("queue/0/state"; numbers index arrays).
namespace JsonFixtures {

inline QJsonObject parseObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QByteArray bytes(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// `value` none removes the key (or array element) at the path.
inline QJsonValue changedAt(QJsonValue root, QStringList path, const std::optional<QJsonValue> &value)
{
    const QString head = path.takeFirst();
    bool isIndex = false;
    const int index = head.toInt(&isIndex);
    if (isIndex) {
        QJsonArray array = root.toArray();
        if (path.isEmpty()) {
            if (value)
                array[index] = *value;
            else
                array.removeAt(index);
        } else {
            array[index] = changedAt(array.at(index), path, value);
        }
        return array;
    }
    QJsonObject object = root.toObject();
    if (path.isEmpty()) {
        if (value)
            object.insert(head, *value);
        else
            object.remove(head);
    } else {
        object.insert(head, changedAt(object.value(head), path, value));
    }
    return object;
}

inline QByteArray changed(const QJsonObject &root, const char *path, const std::optional<QJsonValue> &value)
{
    return bytes(changedAt(root, QString::fromLatin1(path).split(u'/'), value).toObject());
}

// A marker for "remove this key" in tables of changes.
inline const std::optional<QJsonValue> removed = std::nullopt;

} // namespace JsonFixtures
