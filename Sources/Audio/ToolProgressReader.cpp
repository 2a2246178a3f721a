/*
 * Decodes each piece of output, joins it to the unfinished line kept from before, and hands the
 * newest complete progress line to ToolOutput. The decoder, the partial line and the last percent
 * carry over between calls, so one reader must get one stream's pieces in order.
 */
#include "Audio/ToolProgressReader.h"

#include <algorithm>

#include "Audio/ToolOutput.h"

namespace {

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The last line of `complete` that begins with the progress marker (empty when
// none), found from the end without splitting the whole text into lines.
QStringView lastProgressLine(QStringView complete)
{
    const QStringView marker(ToolOutput::kProgressMarker);
    for (qsizetype from = complete.size() - 1; from >= 0;) {
        const qsizetype at = complete.lastIndexOf(marker, from);
        if (at < 0)
            break;
        // A marker in the middle of a line does not count; the search goes on before it.
        if (at == 0 || isNewline(complete[at - 1])) {
            qsizetype end = at;
            while (end < complete.size() && !isNewline(complete[end]))
                ++end;
            return complete.mid(at, end - at);
        }
        from = at - 1;
    }
    return {};
}

} // namespace

std::optional<double> ToolProgressReader::consume(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // The decoder keeps its state, so a UTF-8 character split between two pieces still comes out
    // whole.
    QString text = m_partialLine + m_decoder.decode(bytes);
    if (m_skippingLine) {
        qsizetype firstBreak = 0;
        while (firstBreak < text.size() && !isNewline(text[firstBreak]))
            ++firstBreak;
        if (firstBreak == text.size()) {
            m_partialLine.clear();
            return std::nullopt;
        }
        text.remove(0, firstBreak + 1);
        m_skippingLine = false;
    }
    qsizetype lastBreak = text.size() - 1;
    while (lastBreak >= 0 && !isNewline(text[lastBreak]))
        --lastBreak;
    m_partialLine = text.mid(lastBreak + 1);
    // Only the unfinished tail is dropped; complete lines before it in this piece are still read
    // below.
    if (m_partialLine.size() > kMaxLineLength) {
        m_partialLine.clear();
        m_skippingLine = true;
    }
    if (lastBreak < 0)
        return std::nullopt;
    const std::optional<double> progress =
        ToolOutput::downloadProgress(lastProgressLine(QStringView(text).left(lastBreak)));
    if (!progress)
        return std::nullopt;
    const double fraction = std::min(*progress * kDownloadedFraction, kDownloadedFraction);
    const int percent = static_cast<int>(fraction * 100);
    // Download values of 50.5% and 51% scale to 0.4646 and 0.4692, both 46, so the second is not
    // reported; 52% gives 47 and is. Starting from -1 lets 0 be reported once.
    if (percent <= m_lastPercent)
        return std::nullopt;
    m_lastPercent = percent;
    return fraction;
}
