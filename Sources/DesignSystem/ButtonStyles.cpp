#include "DesignSystem/ButtonStyles.h"

#include "DesignSystem/Motion.h"

using CWColor::Name;

namespace {

qreal mix(qreal from, qreal to, qreal progress)
{
    return from + (to - from) * progress;
}

// The label of the three text styles: shared size, font, disabled fade and
// press scale; their fills and strokes sit outside it.
ButtonLook baseLook(const ButtonState &state)
{
    ButtonLook look;
    look.labelOpacity = state.enabled ? 1.0 : 0.45;
    look.scale = mix(1.0, 0.985, state.pressProgress);
    return look;
}

} // namespace

ButtonState ButtonState::settled(bool enabled, bool hovered, bool pressed)
{
    return {enabled, hovered, pressed, pressed ? 1.0 : 0.0, hovered ? 1.0 : 0.0};
}

ButtonLook buttonLook(ButtonStyle style, const ButtonState &state)
{
    switch (style) {
    case ButtonStyle::primary: {
        ButtonLook look = baseLook(state);
        look.labelColor = Name::base;
        look.fill = Name::ink;
        look.fillOpacity = state.pressed ? 0.85 : 1.0;
        return look;
    }
    case ButtonStyle::secondary: {
        ButtonLook look = baseLook(state);
        look.labelColor = Name::ink;
        if (state.hovered)
            look.fill = Name::raised;
        look.stroke = state.hovered ? Name::lifted : Name::line;
        look.strokeWidth = 1;
        return look;
    }
    case ButtonStyle::outline: {
        ButtonLook look = baseLook(state);
        look.labelColor = state.hovered ? Name::base : Name::ink;
        if (state.hovered)
            look.fill = Name::ink;
        look.stroke = Name::ink;
        look.strokeWidth = 1.5;
        look.offsetY = state.pressed ? 1.0 : 0.0;
        return look;
    }
    case ButtonStyle::icon: {
        ButtonLook look;
        look.labelColor = Name::ink;
        // Hover shows the fill at once; a press fades it in with the press.
        const qreal fill = state.hovered ? 1.0 : state.pressProgress;
        if (fill > 0) {
            look.fill = Name::lifted;
            look.fillOpacity = fill;
        }
        look.scale = mix(1.0, 0.96, state.pressProgress);
        look.scaleIncludesShape = true;
        return look;
    }
    case ButtonStyle::authPrimary: {
        ButtonLook look;
        look.labelColor = Name::base;
        look.fill = Name::ink;
        look.fillOpacity = mix(1.0, 0.86, state.pressProgress);
        look.opacity = state.enabled ? 1.0 : 0.44;
        look.scale = mix(1.0, 0.988, state.pressProgress);
        look.scaleIncludesShape = true;
        const qreal raised = state.enabled ? state.hoverProgress : 0.0;
        look.shadow = ButtonShadow{mix(0.12, 0.22, raised), mix(8, 14, raised), mix(4, 7, raised)};
        return look;
    }
    }
    return {};
}

ButtonMetrics buttonMetrics(ButtonStyle style)
{
    switch (style) {
    case ButtonStyle::primary:
    case ButtonStyle::secondary:
    case ButtonStyle::outline:
        return {};
    case ButtonStyle::icon:
        return {13, QFont::DemiBold, 30, 0, 30, false};
    case ButtonStyle::authPrimary:
        return {14, QFont::DemiBold, 44, 13, 0, true};
    }
    return {};
}

int buttonPressDurationMs(ButtonStyle)
{
    return CWMotion::kPressMs;
}

int buttonHoverDurationMs(ButtonStyle style)
{
    return style == ButtonStyle::authPrimary ? CWMotion::kAuthHoverMs : 0;
}
