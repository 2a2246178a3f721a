#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The two appearances a window can draw in. The main and browser windows are
// dark; the tray panel follows the desktop's colour scheme.
enum class Appearance { dark, light };

// The application's single palette: eighteen named colours, each with a dark
// and a light value, resolved by the appearance of the window that draws.
namespace CWColor {

enum class Name {
    base,
    sunken,
    raised,
    lifted,
    ink,
    muted,
    faint,
    marigold,
    marigoldDim,
    marigoldWash,
    rose,
    line,
    lineSoft,
    sidebar,
    inspector,
    selected,
    positive,
    destructive,
};

inline constexpr int kCount = int(Name::destructive) + 1;

// The opaque sRGB colour of `name` in `appearance`.
QColor resolve(Name name, Appearance appearance);

// The appearance of the top-level window that holds `widget` (dark unless set).
Appearance appearanceOf(const QWidget *widget);
// Sets a window's appearance and its Qt palette; children follow.
void setWindowAppearance(QWidget *window, Appearance appearance);

// The appearance of what takes the application's palette rather than a window's:
// popups (menus, context menus, tooltips) and stock dialogs (file chooser, print).
void setApplicationAppearance(Appearance appearance);

// The desktop's appearance (dark until the desktop says otherwise): setting it
// re-colours each window that draws in it.
void setSystemAppearance(Appearance appearance);
// `window` takes the desktop's appearance now and on every change.
void followSystemAppearance(QWidget *window);

// `name` as the window of `widget` draws it.
QColor of(Name name, const QWidget *widget);

// `color` with its alpha multiplied by `opacity`: translucency is applied where
// a colour is drawn, never stored in the palette.
QColor withOpacity(QColor color, qreal opacity);

// A Qt palette built from the palette colours, for stock widgets.
QPalette qtPalette(Appearance appearance);

} // namespace CWColor
