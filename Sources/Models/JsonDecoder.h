#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "Foundation/Result.h"

// The one strict decoder of the service's JSON records.
//
// A record type T decodes itself with
//     static DecodeResult<T> decode(const QJsonValue &value);
// built on JsonObjectReader. The rules enforced here for every record:
// - a required field must be present, non-null and of its JSON type;
// - an optional field that is missing or null is absent;
// - integers are signed 64-bit and take only numbers without a fractional part
//   (an integral number written as 3.0 is the integer 3), kept exact beyond 2^53;
// - doubles take any JSON number;
// - an enumeration text that names none of its values fails the record;
// - keys that the record does not read are ignored;
// - one bad element of an array (of texts or of records) fails the whole record.
// Error texts name where decoding failed ("queue[3].state: unknown value ...").
// They are for diagnostics only; callers must not show them as user text.

// A decoded value, or the text that says where and why decoding failed.
template <typename T>
using DecodeResult = Result<T, QString>;

namespace JsonDecoding {

// Prefixes a nested failure with the key or index under which it happened.
QString nestedError(const QString &prefix, const QString &childError);

// Parses a whole JSON document (an object or an array).
DecodeResult<QJsonValue> parseDocument(const QByteArray &bytes);

template <typename T>
struct ListElement {
    static constexpr bool isList = false;
};
template <typename T>
struct ListElement<QList<T>> {
    static constexpr bool isList = true;
    using Type = T;
};

} // namespace JsonDecoding

// A JSON array of records; one element that fails makes the whole list fail.
template <typename Record>
DecodeResult<QList<Record>> decodeRecordList(const QJsonValue &value)
{
    if (!value.isArray())
        return QStringLiteral("expected an array");
    const QJsonArray array = value.toArray();
    QList<Record> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        DecodeResult<Record> record = Record::decode(array.at(i));
        if (!record)
            return JsonDecoding::nestedError(QStringLiteral("[%1]").arg(i), record.error());
        records.append(std::move(record).value());
    }
    return records;
}

// Reads the fields of one JSON object for a record's decode. The first failure
// sticks: every later read returns an empty value without looking, and
// finish() then gives that failure. Braced initialisers evaluate in order, so a
// record can be built in one expression and the error names its first bad field.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const QJsonValue &value);

    QString text(const char *key);
    std::optional<QString> optionalText(const char *key);
    bool boolean(const char *key);
    double number(const char *key);
    std::optional<double> optionalNumber(const char *key);
    qint64 integer(const char *key);
    std::optional<qint64> optionalInteger(const char *key);
    QStringList texts(const char *key);

    template <typename Record>
    Record record(const char *key)
    {
        const QJsonValue value = requiredField(key);
        if (m_failed)
            return Record{};
        DecodeResult<Record> decoded = Record::decode(value);
        if (!decoded) {
            failNested(QString::fromLatin1(key), decoded.error());
            return Record{};
        }
        return std::move(decoded).value();
    }

    template <typename Record>
    QList<Record> records(const char *key)
    {
        const QJsonValue value = requiredField(key);
        if (m_failed)
            return {};
        DecodeResult<QList<Record>> decoded = decodeRecordList<Record>(value);
        if (!decoded) {
            failNested(QString::fromLatin1(key), decoded.error());
            return {};
        }
        return std::move(decoded).value();
    }

    // `fromWire` maps a text to its enumeration value, or to none.
    template <typename Enum>
    Enum enumeration(const char *key, std::optional<Enum> (*fromWire)(QStringView))
    {
        const QJsonValue value = requiredField(key);
        if (m_failed)
            return Enum{};
        if (!value.isString()) {
            fail(key, QStringLiteral("expected a string"));
            return Enum{};
        }
        const QString wire = value.toString();
        const std::optional<Enum> decoded = fromWire(wire);
        if (!decoded) {
            fail(key, QStringLiteral("unknown value \"%1\"").arg(wire));
            return Enum{};
        }
        return *decoded;
    }

    bool failed() const { return m_failed; }
    // Where and why the reader failed; empty while it has not.
    const QString &error() const { return m_error; }

    // The built record, or the first failure of any read (or of the object itself).
    template <typename Record>
    DecodeResult<std::remove_cvref_t<Record>> finish(Record &&record) const
    {
        if (m_failed)
            return m_error;
        return std::forward<Record>(record);
    }

private:
    // Undefined when the reader already failed or the key is missing or null
    // (an optional field reads both as absent).
    QJsonValue optionalField(const char *key) const;
    // Fails the reader when the key is missing or null.
    QJsonValue requiredField(const char *key);
    void fail(const char *key, const QString &reason);
    void failNested(const QString &prefix, const QString &childError);

    QJsonObject m_object;
    QString m_error;
    bool m_failed = false;
};

// Parses `bytes` and decodes T: a record with a static decode(), or QList<Record>
// for a JSON array of records. Nothing is decoded partially.
template <typename T>
DecodeResult<T> decodeJSON(const QByteArray &bytes)
{
    const DecodeResult<QJsonValue> root = JsonDecoding::parseDocument(bytes);
    if (!root)
        return root.error();
    if constexpr (JsonDecoding::ListElement<T>::isList)
        return decodeRecordList<typename JsonDecoding::ListElement<T>::Type>(root.value());
    else
        return T::decode(root.value());
}
