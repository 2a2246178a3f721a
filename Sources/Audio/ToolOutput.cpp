/*
 * Reduces the tool's captured text to a progress fraction, an output path or a short error
 * message. Each reader first cuts the text with splitLines(); the two marker readers then walk
 * from the last line back, so the newest report wins. Nothing is kept between calls.
 */
#include "Audio/ToolOutput.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype kErrorLines = 3;
constexpr qsizetype kPlainLines = 5;

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString joinedTail(const QStringList &lines, qsizetype count)
{
    // With fewer lines than `count` the start stays at 0: two lines and a count of 3 give both.
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(u' ');
}

} // namespace

namespace ToolOutput {

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a newline is closed too.
    // For "ab\r\ncd", index 2 adds "ab", index 3 adds nothing and index 6 adds "cd".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text[i]))
            continue;
        if (i > start)
            lines.append(text.sliced(start, i - start).toString());
        start = i + 1;
    }
    return lines;
}

std::optional<double> downloadProgress(QStringView text)
{
    const QString marker = QString::fromUtf16(kProgressMarker);
    const QStringList lines = splitLines(text);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(marker))
            continue;
        QString number = line->mid(marker.size()).trimmed();
        number.remove(u'%');
        bool parsed = false;
        const double value = number.toDouble(&parsed);
        if (!parsed || !std::isfinite(value))
            return std::nullopt;
        return std::clamp(value / 100, 0.0, 1.0);
    }
    return std::nullopt;
}

std::optional<QString> outputPath(QStringView text)
{
    const QString marker = QString::fromUtf16(kOutputMarker);
    const QStringList lines = splitLines(text);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        // Trimming lets an indented marker count, unlike in downloadProgress(), and drops
        // whitespace at the end of the path.
        const QString trimmed = line->trimmed();
        if (trimmed.startsWith(marker))
            return trimmed.mid(marker.size());
    }
    return std::nullopt;
}

QString conciseError(QStringView text)
{
    QStringList lines;
    for (const QString &line : splitLines(text)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    // Joined so that a phrase broken over two lines is still found, and lowered, so the phrases
    // below must be lower case. The sign-in test comes first and wins when both kinds appear.
    const QString all = lines.join(u' ').toLower();
    if (all.contains(u"sign in to confirm") || all.contains(u"not a bot") || all.contains(u"cookies")) {
        return QStringLiteral("YouTube requires sign-in for this track. Export a Netscape cookies file to "
                              "~/.local/share/Cratewise/youtube-cookies.txt, then try again.");
    }
    if (all.contains(u"javascript runtime") || all.contains(u"js challenge")) {
        return QStringLiteral("The bundled Deno runtime could not solve YouTube's playback challenge. "
                              "Reinstall Cratewise to restore its audio tools.");
    }
    QStringList errors;
    for (const QString &line : std::as_const(lines)) {
        if (line.contains(u"error", Qt::CaseInsensitive))
            errors.append(line);
    }
    return errors.isEmpty() ? joinedTail(lines, kPlainLines) : joinedTail(errors, kErrorLines);
}

} // namespace ToolOutput
