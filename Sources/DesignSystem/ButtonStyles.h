#pragma once

#include <optional>

#include <QFont>

#include "DesignSystem/Colors.h"

// The five button styles: what each draws in each state. CWButton paints
// from these; they are plain values so the states can be checked directly.

enum class ButtonStyle {
    primary,     // main action of a screen or sheet
    secondary,   // other actions
    outline,     // the one emphatic destructive action
    icon,        // square symbol buttons
    authPrimary, // full-width action of each sign-in step
};

// A button's state. The progress values follow `pressed` and `hovered` through
// their animations (0 … 1); a settled state has them equal to the flags.
struct ButtonState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    qreal pressProgress = 0;
    qreal hoverProgress = 0;

    static ButtonState settled(bool enabled, bool hovered, bool pressed);
    bool operator==(const ButtonState &) const = default;
};

struct ButtonShadow {
    qreal opacity = 0; // of black
    qreal blurRadius = 0;
    qreal offsetY = 0;
    bool operator==(const ButtonShadow &) const = default;
};

struct ButtonLook {
    CWColor::Name labelColor = CWColor::Name::ink;
    qreal labelOpacity = 1;
    std::optional<CWColor::Name> fill = std::nullopt; // none: clear
    qreal fillOpacity = 1;
    std::optional<CWColor::Name> stroke = std::nullopt;
    qreal strokeWidth = 0;
    // Scale about the centre; the shape scales too only when `scaleIncludesShape`.
    qreal scale = 1;
    bool scaleIncludesShape = false;
    qreal offsetY = 0; // whole button, downward
    qreal opacity = 1; // whole button, fill included
    std::optional<ButtonShadow> shadow = std::nullopt;
    bool operator==(const ButtonLook &) const = default;
};

struct ButtonMetrics {
    int fontPixelSize = 13;
    QFont::Weight fontWeight = QFont::DemiBold;
    int minHeight = 32;
    int sidePadding = 13;
    int fixedSide = 0;       // square buttons: exact width and height
    bool fillsWidth = false; // takes all the width it is offered
    bool operator==(const ButtonMetrics &) const = default;
};

ButtonLook buttonLook(ButtonStyle style, const ButtonState &state);
ButtonMetrics buttonMetrics(ButtonStyle style);
// How long the press and hover changes of `style` animate (0: at once).
int buttonPressDurationMs(ButtonStyle style);
int buttonHoverDurationMs(ButtonStyle style);
