#pragma once

#include <QString>

// Outside text made fit to show: an address without the characters that could
// make it read as another, and a text of the service cut to a length a label
// can lay out at once.
namespace DisplayText {

// Bounds an error text of the service to this many characters.
inline constexpr qsizetype kMaxServiceTextLength = 120;

// `text` without control characters and without the invisible marks that
// reorder or isolate text (bidi embeddings, overrides, isolates, direction
// marks), so it reads in the order it was written.
QString withoutControls(const QString &text);

// `text` in a first-strong isolate: its own direction decides how it reads,
// and it cannot reorder the text around it (a title beside an artist, a
// notification's other lines).
QString isolated(const QString &text);

// `text` cut to `maxLength` characters, the last being "…", when longer;
// never splits a surrogate pair.
QString elided(const QString &text, qsizetype maxLength = kMaxServiceTextLength);

} // namespace DisplayText
