#include "Models/DisplayText.h"

#include <algorithm>
#include <string>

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
    return (codePoint >= 0x202A && codePoint <= 0x202E)    // embeddings and overrides
           || (codePoint >= 0x2066 && codePoint <= 0x2069) // isolates
           || QChar::category(codePoint) == QChar::Other_Control;
}

bool isVariationSelector(char32_t codePoint)
{
    return (codePoint >= 0xFE00 && codePoint <= 0xFE0F)                            // variation selectors 1-16
           || (codePoint >= 0xE0100 && codePoint <= 0xE01EF)                       // variation selectors 17-256
           || (codePoint >= 0x180B && codePoint <= 0x180D) || codePoint == 0x180F; // mongolian
}

bool isTag(char32_t codePoint)
{
    return codePoint >= 0xE0000 && codePoint <= 0xE007F;
}

constexpr char32_t kBrailleBlank = 0x2800;
constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kBlackFlag = 0x1F3F4;
constexpr char32_t kCancelTag = 0xE007F;
// The longest tag spec of a subdivision flag: a region and a subdivision.
constexpr qsizetype kMaxFlagTags = 7;

// Unicode's default-ignorable code points, which draw nothing, and the
// interlinear annotation marks: in a guest's text they only make two texts
// look alike. Joiners, variation selectors and tags are judged by their
// neighbours before this is asked.
bool isInvisible(char32_t codePoint)
{
    switch (codePoint) {
    case 0x00AD: // soft hyphen
    case 0x034F: // combining grapheme joiner
    case 0x180E: // mongolian vowel separator
    case 0x200B: // zero width space
    case 0x3164: // hangul filler
    case 0xFEFF: // zero width no-break space
    case 0xFFA0: // halfwidth hangul filler
        return true;
    default:
        break;
    }
    // No font of ours draws a private-use character.
    if (QChar::category(codePoint) == QChar::Other_PrivateUse)
        return true;
    return (codePoint >= 0x115F && codePoint <= 0x1160)       // hangul choseong and jungseong fillers
           || (codePoint >= 0x17B4 && codePoint <= 0x17B5)    // khmer inherent vowels
           || (codePoint >= 0x2060 && codePoint <= 0x206F)    // word joiner, invisible operators, deprecated formats
           || (codePoint >= 0xFFF0 && codePoint <= 0xFFFB)    // unassigned specials, interlinear annotation
           || (codePoint >= 0x1BCA0 && codePoint <= 0x1BCA3)  // shorthand format controls
           || (codePoint >= 0x1D173 && codePoint <= 0x1D17A)  // musical symbol format controls
           || (codePoint >= 0xE0000 && codePoint <= 0xE0FFF); // tags and the rest of their plane's ignorables
}

// Draws as a space: every space separator, line breaks, tabs, and the braille
// blank, which is a symbol only by its category.
bool drawsAsSpace(char32_t codePoint)
{
    return codePoint == u'\n' || codePoint == u'\r' || codePoint == u'\t' || codePoint == QChar::LineSeparator
           || codePoint == QChar::ParagraphSeparator || codePoint == kBrailleBlank
           || QChar::category(codePoint) == QChar::Separator_Space;
}

// Draws something on its own: not a space, a control, a format character, a
// private-use character or a variation selector.
bool isVisible(char32_t codePoint)
{
    if (QChar::isSpace(codePoint) || drawsAsSpace(codePoint) || isVariationSelector(codePoint))
        return false;
    const QChar::Category category = QChar::category(codePoint);
    return category != QChar::Other_Control && category != QChar::Other_Format && category != QChar::Other_PrivateUse;
}

// Virama and its kin: the marks a zero width joiner joins to the next letter.
constexpr int kViramaCombiningClass = 9;

// A zero width joiner joins an emoji to the next (after its modifier or
// presentation selector) or a virama to the next letter; after a plain letter
// or an accent it changes nothing that shows.
bool joinsAfter(const std::u32string &kept)
{
    if (kept.empty())
        return false;
    char32_t last = kept.back();
    // A selector is kept only after what it selects: that decides.
    if (isVariationSelector(last) && kept.size() > 1)
        last = kept[kept.size() - 2];
    switch (QChar::category(last)) {
    case QChar::Symbol_Other:
    case QChar::Symbol_Modifier:
    case QChar::Mark_Enclosing:
        return true;
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
        return QChar::combiningClass(last) == kViramaCombiningClass;
    default:
        return false;
    }
}

// codePoints[from, to) are the tags of a subdivision flag: a tag spec, then
// the cancel tag.
bool isFlagTagRun(const QList<uint> &codePoints, qsizetype from, qsizetype to)
{
    if (to - from < 2 || to - from > kMaxFlagTags + 1 || codePoints[to - 1] != kCancelTag)
        return false;
    return std::all_of(codePoints.cbegin() + from, codePoints.cbegin() + to - 1,
                       [](uint tag) { return tag >= 0xE0020 && tag <= 0xE007E; });
}

bool breaksLine(char32_t codePoint)
{
    return codePoint == u'\n' || codePoint == u'\r' || codePoint == QChar::LineSeparator
           || codePoint == QChar::ParagraphSeparator;
}

// Lines a kept text may leave empty in a row: one blank line between paragraphs.
constexpr int kMaxBreaksInARow = 2;

// `text` as a guest's text shows: whatever draws as a space as a plain space
// (line breaks as "\n", when kept), none at either end, without controls,
// reordering marks or invisible characters. A variation selector stays right
// after a base character, one at most; a joiner stays, once, between two
// characters it joins; tags stay only after a black flag, as a subdivision flag.
// A kept line break loses the spaces before it, and ends at most one blank line.
QString cleanedGuestText(QStringView text, LineBreaks lineBreaks)
{
    const QList<uint> codePoints = text.toUcs4();
    std::u32string kept;
    kept.reserve(codePoints.size());
    char32_t pendingJoiner = 0;
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        char32_t codePoint = codePoints[i];
        if (lineBreaks == LineBreaks::kept && breaksLine(codePoint)) {
            if (codePoint == u'\r' && i + 1 < codePoints.size() && codePoints[i + 1] == u'\n')
                ++i;
            pendingJoiner = 0;
            while (!kept.empty() && kept.back() == U' ')
                kept.pop_back();
            const auto lastOther = kept.find_last_not_of(U'\n');
            const auto breaks = lastOther == std::u32string::npos ? kept.size() : kept.size() - lastOther - 1;
            if (breaks < kMaxBreaksInARow)
                kept.push_back(U'\n');
            continue;
        }
        const char32_t last = kept.empty() ? 0 : kept.back();
        if (drawsAsSpace(codePoint))
            codePoint = u' ';
        if (isTag(codePoint)) {
            qsizetype end = i;
            while (end < codePoints.size() && isTag(codePoints[end]))
                ++end;
            if (last == kBlackFlag && !pendingJoiner && isFlagTagRun(codePoints, i, end))
                kept.append(codePoints.cbegin() + i, codePoints.cbegin() + end);
            i = end - 1;
        } else if (codePoint == kZeroWidthJoiner || codePoint == kZeroWidthNonJoiner) {
            const bool joins = codePoint == kZeroWidthJoiner ? joinsAfter(kept) : isVisible(last);
            if (!pendingJoiner && joins)
                pendingJoiner = codePoint;
        } else if (isVariationSelector(codePoint)) {
            if (!pendingJoiner && isVisible(last))
                kept.push_back(codePoint);
        } else if (!isHidden(codePoint) && !isInvisible(codePoint)) {
            if (pendingJoiner && isVisible(codePoint))
                kept.push_back(pendingJoiner);
            pendingJoiner = 0;
            kept.push_back(codePoint);
        }
    }
    // Spaces at either end only make the text look like the one without them.
    const auto first = kept.find_first_not_of(U" \n");
    if (first == std::u32string::npos)
        return QString();
    const auto end = kept.find_last_not_of(U" \n") + 1;
    return QString::fromUcs4(kept.data() + first, qsizetype(end - first));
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

bool isBlank(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::none_of(codePoints.cbegin(), codePoints.cend(), [](uint codePoint) { return isVisible(codePoint); });
}

QString fromGuest(const QString &text, qsizetype maxLength, LineBreaks lineBreaks)
{
    // Only the start can be shown: what lies far beyond the bound is not
    // scanned at all, however many hidden characters it holds.
    const qsizetype scanned = std::max<qsizetype>(maxLength, 0) * 4 + 4;
    QStringView part(text);
    const bool cut = part.size() > scanned;
    if (cut)
        part.truncate(part.at(scanned - 1).isHighSurrogate() ? scanned - 1 : scanned);
    QString shown = cleanedGuestText(part, lineBreaks);
    if (cut)
        shown.append(QChar(0x2026)); // ends elided even when hidden characters filled the part scanned
    if (shown.size() <= maxLength)
        return shown;
    // The cut may leave a joiner or part of a flag's tags at the end: cleaned
    // once more, the text cleans to itself.
    return cleanedGuestText(elided(shown, maxLength), lineBreaks);
}

QString trimmedSpacesAndTabs(const QString &text)
{
    const auto isSpaceOrTab = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace DisplayText
