#pragma once

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// Turns the tool's standard output, fed in the pieces it was read in, into
// progress reports: only complete lines count (a partial line waits for the
// rest), only the last progress line of each piece is looked at, the download
// fills 0...0.92, and a report is made only when its whole percent rises.
class ToolProgressReader {
public:
    static constexpr double kDownloadedFraction = 0.92;

    // The fraction to report for this piece, or none.
    std::optional<double> consume(QByteArrayView bytes);

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_partialLine;
    int m_lastPercent = -1;
};
