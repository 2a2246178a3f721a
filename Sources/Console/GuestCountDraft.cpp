#include "Console/GuestCountDraft.h"

#include <limits>

GuestCountDraft GuestCountDraft::parse(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    if (begin == end)
        return {Kind::none, 0};

    bool negative = false;
    if (text.at(begin) == QLatin1Char('+') || text.at(begin) == QLatin1Char('-')) {
        negative = text.at(begin) == QLatin1Char('-');
        ++begin;
    }
    if (begin == end)
        return {Kind::invalid, 0};
    // Accumulated as a negative number, which reaches the 64-bit minimum too.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {Kind::invalid, 0};
        const int digit = c.unicode() - '0';
        if (value < (kMin + digit) / 10)
            return {Kind::invalid, 0};
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin)
            return {Kind::invalid, 0};
        value = -value;
    }
    return {Kind::count, value};
}
