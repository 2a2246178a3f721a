#pragma once

#include <QFont>
#include <QString>

// Fonts by role. Sizes are pixel sizes (one pixel per layout point), tracking
// is absolute letter spacing in pixels. Faces come from the installed font
// packages through fontconfig, with the desktop's defaults as the fallback.
namespace CWFont {

enum class Design { standard, serif, rounded, monospaced };

// The installed family used for `design`.
QString family(Design design);

QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, Design design = Design::standard);

// `font` with `pixels` of extra space between letters (negative tightens).
QFont tracked(QFont font, qreal pixels);

// `font`, or the nearest face whose digits all have one width when its own
// digits do not (there is no way to ask a face for tabular figures in Qt 6.4).
QFont withMonospacedDigits(QFont font);

bool hasTabularDigits(const QFont &font);

} // namespace CWFont
