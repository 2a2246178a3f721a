#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// Reading the download tool's captured output: its marker lines and its error
// text. Pure functions; any thread.
namespace ToolOutput {

inline constexpr char16_t kProgressMarker[] = u"CRATEWISE_PROGRESS:";
inline constexpr char16_t kOutputMarker[] = u"CRATEWISE_OUTPUT:";

// Lines split at any newline character (LF, VT, FF, CR, CR LF, NEL, LS, PS),
// empty lines dropped, not trimmed.
QStringList splitLines(QStringView text);

// The fraction 0...1 of the last progress line, or none when there is none or
// it holds no finite number.
std::optional<double> downloadProgress(QStringView text);

// The path of the last output marker line, or none.
std::optional<QString> outputPath(QStringView text);

// A short message from the captured error and output text: the fixed sign-in
// and JavaScript-runtime texts, else the last three error lines, else the last
// five lines. Empty when there is no text.
QString conciseError(QStringView text);

} // namespace ToolOutput
