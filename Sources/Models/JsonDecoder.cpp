#include "Models/JsonDecoder.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

namespace JsonDecoding {

QString nestedError(const QString &prefix, const QString &childError)
{
    // A child error is "path: reason", "[i]...: reason" or a bare reason.
    if (childError.startsWith(u'['))
        return prefix + childError;
    if (childError.contains(QLatin1StringView(": ")))
        return prefix + u'.' + childError;
    return prefix + QLatin1StringView(": ") + childError;
}

DecodeResult<QJsonValue> parseDocument(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

} // namespace JsonDecoding

JsonObjectReader::JsonObjectReader(const QJsonValue &value)
{
    if (value.isObject()) {
        m_object = value.toObject();
    } else {
        m_failed = true;
        m_error = QStringLiteral("expected an object");
    }
}

QJsonValue JsonObjectReader::optionalField(const char *key) const
{
    if (m_failed)
        return QJsonValue(QJsonValue::Undefined);
    QJsonValue value = m_object.value(QLatin1StringView(key));
    if (value.isNull())
        return QJsonValue(QJsonValue::Undefined);
    return value;
}

QJsonValue JsonObjectReader::requiredField(const char *key)
{
    if (m_failed)
        return QJsonValue(QJsonValue::Undefined);
    QJsonValue value = m_object.value(QLatin1StringView(key));
    if (value.isUndefined())
        fail(key, QStringLiteral("missing"));
    else if (value.isNull())
        fail(key, QStringLiteral("null"));
    return value;
}

void JsonObjectReader::fail(const char *key, const QString &reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = QString::fromLatin1(key) + QLatin1StringView(": ") + reason;
}

void JsonObjectReader::failNested(const QString &prefix, const QString &childError)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = JsonDecoding::nestedError(prefix, childError);
}

namespace {

// An integer is a JSON number without a fractional part that fits in 64 bits.
// The CBOR view keeps integers the parser read exactly and turns integral
// doubles (3.0, 1e2) into integers; anything else stays a double.
std::optional<qint64> toInteger(const QJsonValue &value)
{
    const QCborValue cbor = QCborValue::fromJsonValue(value);
    if (!cbor.isInteger())
        return std::nullopt;
    return cbor.toInteger();
}

} // namespace

QString JsonObjectReader::text(const char *key)
{
    const QJsonValue value = requiredField(key);
    if (m_failed)
        return {};
    if (!value.isString()) {
        fail(key, QStringLiteral("expected a string"));
        return {};
    }
    return value.toString();
}

std::optional<QString> JsonObjectReader::optionalText(const char *key)
{
    const QJsonValue value = optionalField(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString()) {
        fail(key, QStringLiteral("expected a string"));
        return std::nullopt;
    }
    return value.toString();
}

bool JsonObjectReader::boolean(const char *key)
{
    const QJsonValue value = requiredField(key);
    if (m_failed)
        return false;
    if (!value.isBool()) {
        fail(key, QStringLiteral("expected a boolean"));
        return false;
    }
    return value.toBool();
}

double JsonObjectReader::number(const char *key)
{
    const QJsonValue value = requiredField(key);
    if (m_failed)
        return 0;
    if (!value.isDouble()) {
        fail(key, QStringLiteral("expected a number"));
        return 0;
    }
    return value.toDouble();
}

std::optional<double> JsonObjectReader::optionalNumber(const char *key)
{
    const QJsonValue value = optionalField(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isDouble()) {
        fail(key, QStringLiteral("expected a number"));
        return std::nullopt;
    }
    return value.toDouble();
}

qint64 JsonObjectReader::integer(const char *key)
{
    const QJsonValue value = requiredField(key);
    if (m_failed)
        return 0;
    const std::optional<qint64> decoded = value.isDouble() ? toInteger(value) : std::nullopt;
    if (!decoded) {
        fail(key, QStringLiteral("expected a 64-bit integer"));
        return 0;
    }
    return *decoded;
}

std::optional<qint64> JsonObjectReader::optionalInteger(const char *key)
{
    const QJsonValue value = optionalField(key);
    if (value.isUndefined())
        return std::nullopt;
    const std::optional<qint64> decoded = value.isDouble() ? toInteger(value) : std::nullopt;
    if (!decoded)
        fail(key, QStringLiteral("expected a 64-bit integer"));
    return decoded;
}

QStringList JsonObjectReader::texts(const char *key)
{
    const QJsonValue value = requiredField(key);
    if (m_failed)
        return {};
    if (!value.isArray()) {
        fail(key, QStringLiteral("expected an array"));
        return {};
    }
    const QJsonArray array = value.toArray();
    QStringList result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isString()) {
            failNested(QStringLiteral("%1[%2]").arg(QLatin1StringView(key)).arg(i),
                       QStringLiteral("expected a string"));
            return {};
        }
        result.append(element.toString());
    }
    return result;
}
