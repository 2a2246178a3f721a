#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Symbols by name ("music.note.list", "xmark", …), drawn from the SVG icons
// the build lays out in the resources folder and tinted with one colour.
namespace CWIcon {

// Folder holding <symbol>.svg: share/cratewise/icons next to the binary's folder.
QString directory();

// The SVG file of `symbol`, or an empty string when there is none (an unknown
// or malformed name).
QString filePath(const QString &symbol);

// `symbol` drawn in `color` into a square of `side` layout pixels, at the
// given device pixel ratio. Null when the symbol is unknown.
QPixmap pixmap(const QString &symbol, qreal side, const QColor &color, qreal devicePixelRatio = 1);

// `symbol` in `color` as an icon for stock widgets (actions, menus, the tray).
QIcon icon(const QString &symbol, const QColor &color);

// Draws `symbol` in `color` centred in `rect` (as large as the rect's shorter
// side). Returns false when the symbol is unknown.
bool paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &color);

} // namespace CWIcon
