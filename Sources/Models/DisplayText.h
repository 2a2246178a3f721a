#pragma once

#include <QString>
#include <QStringList>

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

// The texts, each isolated, joined by `separator`: a list of names in which
// no name reorders its neighbours or the separators.
QString isolatedList(const QStringList &texts, const QString &separator);

// `text` cut to `maxLength` characters, the last being "…", when longer;
// never splits a surrogate pair.
QString elided(const QString &text, qsizetype maxLength = kMaxServiceTextLength);

// What a guest's text does with its line breaks: a one-line text (a title, a
// name) joins its lines with spaces; a note keeps them.
enum class LineBreaks { joined, kept };

// A text a guest typed as a record keeps it: whatever draws as a space (line
// breaks, unless kept, tabs, no-break, thin and ideographic spaces, the braille
// blank) becomes a plain space and none is left at either end; kept line
// breaks become "\n", with the spaces before them gone and at most one blank
// line in a row; every other control
// or reordering character goes, and so do the invisible ones that only make
// two texts look alike (zero width spaces, word joiners, tags, fillers,
// private-use characters). A variation selector stays after the character it
// selects, one at most; a zero width joiner stays only where it joins an
// emoji or a virama to what follows, and a subdivision flag keeps its tags,
// so emoji still draw. The text is elided to `maxLength` characters. Cleaning
// a cleaned text changes nothing, so a record that is encoded and decoded
// again stays equal.
QString fromGuest(const QString &text, qsizetype maxLength, LineBreaks lineBreaks = LineBreaks::joined);

// Nothing of `text` draws: it holds only spaces (the braille blank among
// them), controls, format and private-use characters and variation
// selectors, or nothing.
bool isBlank(const QString &text);

// `text` without the spaces and tabs at either end; line breaks and other
// white space stay. What a one-line field's text is judged by.
QString trimmedSpacesAndTabs(const QString &text);

} // namespace DisplayText
