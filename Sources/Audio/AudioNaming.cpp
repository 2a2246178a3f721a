#include "Audio/AudioNaming.h"

#include <algorithm>

#include <QCache>
#include <QMutex>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace {

constexpr qsizetype kMaxTitleCharacters = 180;
// The longest file name Linux file systems take, less room for " 99.mp3".
constexpr qsizetype kMaxTitleBytes = 255 - 7;

bool isComponentScalar(char32_t scalar)
{
    if (scalar == U'-' || scalar == U'_')
        return true;
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isForbiddenInFilename(char32_t scalar)
{
    switch (scalar) {
    case U'/':
    case U':':
    case U'\\':
    case U'?':
    case U'%':
    case U'*':
    case U'|':
    case U'"':
    case U'<':
    case U'>':
        return true;
    default:
        break;
    }
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Offsets (in UTF-16 units) where each grapheme cluster of `text` ends.
QList<qsizetype> graphemeEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ends.append(finder.position());
    return ends;
}

std::optional<QString> parsedVideoID(const QString &trackKey)
{
    const QString trimmed = trackKey.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        return YouTubeSite::videoID(url);
    return AudioNaming::validVideoID(trimmed);
}

// The parsed keys, costed by their length: tens of thousands of real keys.
constexpr qsizetype kMaxRememberedKeyCharacters = 1 << 20;

} // namespace

namespace AudioNaming {

std::optional<QString> validVideoID(const QString &text)
{
    if (!YouTubeSite::isVideoID(text))
        return std::nullopt;
    return text;
}

std::optional<QString> stableVideoID(const QString &trackKey)
{
    static QMutex lock;
    static QCache<QString, std::optional<QString>> remembered(kMaxRememberedKeyCharacters);
    {
        const QMutexLocker locker(&lock);
        if (const std::optional<QString> *known = remembered.object(trackKey))
            return *known;
    }
    std::optional<QString> id = parsedVideoID(trackKey);
    const QMutexLocker locker(&lock);
    remembered.insert(trackKey, new std::optional<QString>(id), trackKey.size() + 1);
    return id;
}

QString safeComponent(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t scalar : text.toUcs4()) {
        if (isComponentScalar(scalar))
            result.append(QString::fromUcs4(&scalar, 1));
        else
            result.append(u'_');
    }
    return result;
}

QString safeDisplayFilename(const QString &title)
{
    QStringList pieces;
    QString piece;
    for (const char32_t scalar : title.toUcs4()) {
        if (isForbiddenInFilename(scalar)) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece.append(QString::fromUcs4(&scalar, 1));
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);

    QStringList words;
    QString word;
    for (const char32_t scalar : pieces.join(QStringLiteral(" - ")).toUcs4()) {
        if (QChar::isSpace(scalar)) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(QString::fromUcs4(&scalar, 1));
        }
    }
    if (!word.isEmpty())
        words.append(word);

    // A leading dot would hide the file; dots and blanks at the start go.
    QString name = words.join(u' ').trimmed();
    qsizetype start = 0;
    while (start < name.size() && (name[start] == u'.' || name[start].isSpace()))
        ++start;
    name = name.mid(start);

    // Cut at a character boundary: at most 180 characters and the byte budget.
    const QList<qsizetype> ends = graphemeEnds(name);
    qsizetype cut = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < ends.size() && i < kMaxTitleCharacters; ++i) {
        bytes += QStringView(name).sliced(cut, ends[i] - cut).toUtf8().size();
        if (bytes > kMaxTitleBytes)
            break;
        cut = ends[i];
    }
    return name.left(cut);
}

QString watchURL(const QString &videoID)
{
    return QStringLiteral("https://") + QString::fromUtf16(kWebHost) + QStringLiteral("/watch?v=") + videoID;
}

} // namespace AudioNaming
