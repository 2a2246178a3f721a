#include "Models/Rfc3339.h"

#include <QDate>
#include <QTime>

namespace {

class Scanner {
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }

    bool peek(char16_t c) const { return !atEnd() && m_text[m_pos].unicode() == c; }

    bool literal(char16_t c)
    {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }

    // Only ASCII digits: QChar::isDigit() would also take other scripts' digits.
    bool isDigitHere() const
    {
        if (atEnd())
            return false;
        const char16_t c = m_text[m_pos].unicode();
        return c >= u'0' && c <= u'9';
    }

    bool digits(int count, int *out)
    {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!isDigitHere())
                return false;
            value = value * 10 + (m_text[m_pos].unicode() - u'0');
            ++m_pos;
        }
        *out = value;
        return true;
    }

    // One or more digits after the decimal point, truncated to milliseconds.
    bool fraction(int *milliseconds)
    {
        if (!isDigitHere())
            return false;
        int value = 0;
        int taken = 0;
        while (isDigitHere()) {
            if (taken < 3) {
                value = value * 10 + (m_text[m_pos].unicode() - u'0');
                ++taken;
            }
            ++m_pos;
        }
        for (; taken < 3; ++taken)
            value *= 10;
        *milliseconds = value;
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QDateTime> parseRfc3339(QStringView text)
{
    Scanner in(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    const bool dateTime = in.digits(4, &year) && in.literal(u'-') && in.digits(2, &month)
        && in.literal(u'-') && in.digits(2, &day) && in.literal(u'T') && in.digits(2, &hour)
        && in.literal(u':') && in.digits(2, &minute) && in.literal(u':') && in.digits(2, &second);
    if (!dateTime)
        return std::nullopt;
    if (in.literal(u'.') && !in.fraction(&millisecond))
        return std::nullopt;

    int offsetSeconds = 0;
    if (!in.literal(u'Z')) {
        int sign = 0;
        if (in.literal(u'+'))
            sign = 1;
        else if (in.literal(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours = 0, offsetMinutes = 0;
        if (!(in.digits(2, &offsetHours) && in.literal(u':') && in.digits(2, &offsetMinutes)))
            return std::nullopt;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    if (!in.atEnd())
        return std::nullopt;

    // QDate and QTime reject month 13, February 30, hour 24 and second 60.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}
