#include "Models/DisplayText.h"

#include <algorithm>

#include <QList>

namespace DisplayText {
namespace {

bool isHidden(char32_t codePoint)
{
    switch (codePoint) {
    case 0x061C: // arabic letter mark
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
        return true;
    default:
        break;
    }
    return (codePoint >= 0x202A && codePoint <= 0x202E) // embeddings and overrides
        || (codePoint >= 0x2066 && codePoint <= 0x2069) // isolates
        || QChar::category(codePoint) == QChar::Other_Control;
}

} // namespace

QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        if (!isHidden(codePoint))
            out.append(QString::fromUcs4(&codePoint, 1));
    }
    return out;
}

QString isolated(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QChar(0x2068) + text + QChar(0x2069);
}

QString isolatedList(const QStringList &texts, const QString &separator)
{
    QStringList isolatedTexts;
    isolatedTexts.reserve(texts.size());
    for (const QString &text : texts)
        isolatedTexts.append(isolated(text));
    return isolatedTexts.join(separator);
}

QString elided(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength || maxLength < 1)
        return text;
    qsizetype keep = maxLength - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString fromGuest(const QString &text, qsizetype maxLength)
{
    // Only the start can be shown: what lies far beyond the bound is not
    // scanned at all, however many hidden characters it holds.
    const qsizetype scanned = std::max<qsizetype>(maxLength, 0) * 4 + 4;
    QString kept = text;
    const bool cut = kept.size() > scanned;
    if (cut)
        kept.truncate(kept.at(scanned - 1).isHighSurrogate() ? scanned - 1 : scanned);
    for (QChar &unit : kept) {
        if (unit == u'\n' || unit == u'\r' || unit == u'\t' || unit == QChar::LineSeparator
            || unit == QChar::ParagraphSeparator)
            unit = u' ';
    }
    QString shown = withoutControls(kept);
    if (cut)
        shown.append(QChar(0x2026)); // ends elided even when hidden characters filled the part scanned
    return elided(shown, maxLength);
}

} // namespace DisplayText
