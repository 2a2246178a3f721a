#pragma once

// Hides the application's windows before they are deleted at the end.
//
// On Wayland, Qt's plugin (6.4) answers the compositor's frame callbacks on a
// thread of its own, and hiding or deleting a window while its frame callback is
// being answered there destroys that callback twice: the process aborts. So each
// window is hidden only once Qt hands it an update request, which it does when no
// frame callback of the window is outstanding, and no window paints meanwhile
// (painting asks for the next frame). A window the compositor does not show (it
// owes it no frame) is hidden at once; one still waiting after a short while too.
// Elsewhere (X11, offscreen) nothing is done: the windows are deleted as they are.
// Thread: GUI thread only; it runs the event loop, user input held back, while it waits.
namespace WindowTeardown {

void hideAll();

} // namespace WindowTeardown
