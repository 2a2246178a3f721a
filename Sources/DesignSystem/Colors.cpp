/*
 * Turns a colour name and an appearance into a concrete colour through one table, and builds Qt
 * palettes from the same colours for stock widgets. Each window carries its appearance as a
 * dynamic property, which drawing code reads back through a widget inside it. Windows that follow
 * the desktop are kept in a list, so a change of the desktop's appearance reaches them. That list
 * and the current desktop appearance are plain statics without a lock, so calls belong on the GUI
 * thread.
 */
#include "DesignSystem/Colors.h"

#include <algorithm>

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace CWColor {
namespace {

constexpr char kAppearanceProperty[] = "cwAppearance";

struct Pair {
    quint32 dark;
    quint32 light;
};

// In declaration order of Name.
constexpr Pair kPairs[kCount] = {
    {0x151513, 0xF6F2EB}, // base
    {0x11110F, 0xECE6DC}, // sunken
    {0x1E1D1A, 0xFFFCF7}, // raised
    {0x2B2924, 0xE2D9CB}, // lifted
    {0xF4EFE6, 0x211E1A}, // ink
    {0xAAA298, 0x625A51}, // muted
    {0x938B80, 0x6E655C}, // faint
    {0xE8B84B, 0xA96F0D}, // marigold
    {0xA77918, 0xC9942B}, // marigoldDim
    {0x342A14, 0xF3E2BB}, // marigoldWash
    {0xB996BC, 0x875E86}, // rose
    {0x38342E, 0xD5CCBF}, // line
    {0x292722, 0xE8E0D5}, // lineSoft
    {0x1A1916, 0xEEE8DE}, // sidebar
    {0x181714, 0xF1EBE2}, // inspector
    {0x302C25, 0xDED4C5}, // selected
    {0x67C894, 0x2F875B}, // positive
    {0xFF453A, 0xD70015}, // destructive
};

Appearance s_systemAppearance = Appearance::dark;
// The guarded pointers turn null when a window is destroyed, so the list owns nothing and windows
// need not unregister; null entries are dropped at the next change or registration.
QList<QPointer<QWidget>> s_followers;

} // namespace

QColor resolve(Name name, Appearance appearance)
{
    // The name's number is the row index, so a name inserted into the enum needs its pair at the
    // same place, or the names after it take the wrong colours.
    const Pair &pair = kPairs[int(name)];
    const quint32 value = (appearance == Appearance::dark ? pair.dark : pair.light) & 0xFFFFFF;
    // The table holds no alpha, so it is added here: 0xE8B84B becomes 0xFFE8B84B, fully opaque.
    return QColor::fromRgb(QRgb(0xFF000000u | value));
}

Appearance appearanceOf(const QWidget *widget)
{
    if (!widget)
        return Appearance::dark;
    // An unset property gives an invalid variant and reads as dark. A widget moved into another
    // window takes that window's appearance at its next lookup.
    const QVariant value = widget->window()->property(kAppearanceProperty);
    return value.isValid() && value.toInt() == int(Appearance::light) ? Appearance::light : Appearance::dark;
}

void setWindowAppearance(QWidget *window, Appearance appearance)
{
    // The property goes first because setPalette notifies widgets at once, and a handler that
    // looks up a colour then must already get the new appearance.
    window->setProperty(kAppearanceProperty, int(appearance));
    window->setPalette(qtPalette(appearance));
    window->update();
}

void setApplicationAppearance(Appearance appearance)
{
    const QPalette palette = qtPalette(appearance);
    QApplication::setPalette(palette);
    // Tooltips keep a palette of their own, taken from the platform at start.
    QToolTip::setPalette(palette);
}

void setSystemAppearance(Appearance appearance)
{
    if (appearance == s_systemAppearance)
        return;
    s_systemAppearance = appearance;
    s_followers.removeAll(nullptr);
    for (const QPointer<QWidget> &window : std::as_const(s_followers))
        setWindowAppearance(window, appearance);
}

void followSystemAppearance(QWidget *window)
{
    s_followers.removeAll(nullptr);
    if (!s_followers.contains(window))
        s_followers.append(window);
    setWindowAppearance(window, s_systemAppearance);
}

QColor of(Name name, const QWidget *widget)
{
    return resolve(name, appearanceOf(widget));
}

QColor withOpacity(QColor color, qreal opacity)
{
    // An alpha of 0.5 with an opacity of 0.5 gives 0.25; the clamp keeps a factor above 1 or below
    // 0 within the valid range.
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QPalette qtPalette(Appearance appearance)
{
    auto c = [appearance](Name name) { return resolve(name, appearance); };
    QPalette palette;
    palette.setColor(QPalette::Window, c(Name::base));
    palette.setColor(QPalette::WindowText, c(Name::ink));
    palette.setColor(QPalette::Base, c(Name::sunken));
    palette.setColor(QPalette::AlternateBase, c(Name::raised));
    palette.setColor(QPalette::Text, c(Name::ink));
    palette.setColor(QPalette::PlaceholderText, c(Name::faint));
    palette.setColor(QPalette::Button, c(Name::raised));
    palette.setColor(QPalette::ButtonText, c(Name::ink));
    palette.setColor(QPalette::Highlight, c(Name::marigold));
    palette.setColor(QPalette::HighlightedText, c(Name::base));
    palette.setColor(QPalette::ToolTipBase, c(Name::raised));
    palette.setColor(QPalette::ToolTipText, c(Name::ink));
    palette.setColor(QPalette::Link, c(Name::marigold));
    palette.setColor(QPalette::Mid, c(Name::line));
    palette.setColor(QPalette::Dark, c(Name::sunken));
    palette.setColor(QPalette::Light, c(Name::lifted));
    palette.setColor(QPalette::Disabled, QPalette::Text, c(Name::faint));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, c(Name::faint));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, c(Name::faint));
    return palette;
}

} // namespace CWColor
