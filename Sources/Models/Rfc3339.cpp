#include "Models/Rfc3339.h"

namespace {

class Scanner {
public:
    explicit Scanner(QStringView text)
        : m_text(text)
    {}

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

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, year >= 1.
qint64 daysSinceEpoch(int year, int month, int day)
{
    // Counted from March, so the leap day ends a year.
    const qint64 y = month <= 2 ? year - 1 : year;
    const qint64 era = y / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

std::optional<qint64> parseRfc3339MSecs(QStringView text)
{
    Scanner in(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    const bool dateTime = in.digits(4, &year) && in.literal(u'-') && in.digits(2, &month) && in.literal(u'-')
                          && in.digits(2, &day) && in.literal(u'T') && in.digits(2, &hour) && in.literal(u':')
                          && in.digits(2, &minute) && in.literal(u':') && in.digits(2, &second);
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

    // No month 13, February 30, hour 24 or second 60; Qt's calendar has no year 0.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    const qint64 seconds =
        daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return seconds * 1000 + millisecond;
}

std::optional<QDateTime> parseRfc3339(QStringView text)
{
    const std::optional<qint64> msecs = parseRfc3339MSecs(text);
    if (!msecs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
}
