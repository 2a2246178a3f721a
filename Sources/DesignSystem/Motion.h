#pragma once

#include <QEasingCurve>

// The application's two timing curves and the durations they run for. Every
// animation of the application's own views uses one of them.
namespace CWMotion {

// Fast start, settles without overshoot: control points (0.22, 1) and (0.36, 1).
QEasingCurve standardCurve();
// Slower, softer settle for whole screen sections: (0.16, 1) and (0.3, 1).
QEasingCurve stageCurve();

// Standard curve.
inline constexpr int kPressMs = 140;        // button presses
inline constexpr int kFocusMs = 140;        // field focus outline
inline constexpr int kRowHighlightMs = 140; // row hover and selection highlights
inline constexpr int kAuthHoverMs = 240;    // sign-in button hover shadow
inline constexpr int kCropResetMs = 240;    // photo crop sheet reset
inline constexpr int kProfileHoverMs = 260; // profile button hover

// Stage curve.
inline constexpr int kStageChangeMs = 440; // sign-in stage changes
inline constexpr int kEntranceMs = 720;    // sign-in entrance
inline constexpr int kPlacementMs = 520;   // new-event placement choice

} // namespace CWMotion
