#pragma once

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// Turns the tool's standard output, fed in the pieces it was read in, into
// progress reports: only complete lines count (a partial line waits for the
// rest), only the last progress line of each piece is looked at, the download
// fills 0...0.92, and a report is made only when its whole percent rises.
// A line longer than any progress line is dropped unread, so a tool that
// never ends its line cannot make the reader hold its output.
class ToolProgressReader {
public:
    static constexpr double kDownloadedFraction = 0.92;
    static constexpr qsizetype kMaxLineLength = 4096;

    // The fraction to report for this piece, or none.
    std::optional<double> consume(QByteArrayView bytes);

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_partialLine;
    bool m_skippingLine = false; // the rest of an overlong line
    int m_lastPercent = -1;
};
