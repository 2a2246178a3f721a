#include "Audio/ToolProgressReader.h"

#include <algorithm>

#include "Audio/ToolOutput.h"

namespace {

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

std::optional<double> ToolProgressReader::consume(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    const QString text = m_partialLine + m_decoder.decode(bytes);
    qsizetype lastBreak = text.size() - 1;
    while (lastBreak >= 0 && !isNewline(text[lastBreak]))
        --lastBreak;
    if (lastBreak < 0) {
        m_partialLine = text;
        return std::nullopt;
    }
    m_partialLine = text.mid(lastBreak + 1);
    const std::optional<double> progress = ToolOutput::downloadProgress(QStringView(text).left(lastBreak));
    if (!progress)
        return std::nullopt;
    const double fraction = std::min(*progress * kDownloadedFraction, kDownloadedFraction);
    const int percent = static_cast<int>(fraction * 100);
    if (percent <= m_lastPercent)
        return std::nullopt;
    m_lastPercent = percent;
    return fraction;
}
