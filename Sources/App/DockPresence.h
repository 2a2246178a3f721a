#pragma once

#include <functional>

// Whether the application is present as windows or only as its tray item. The
// count of open main windows decides: regular while at least one is open,
// accessory once the last one closes. What accessory means on this desktop (stay
// in the tray, or quit when there is no tray) is up to the handler the
// application installs. GUI thread only.
namespace DockPresence {

enum class ActivationPolicy { regular, accessory };

int openMainWindows();
ActivationPolicy activationPolicy();

// Called by every main window's root view when it is created and destroyed.
void mainWindowAppeared();
void mainWindowDisappeared();

// Receives every policy that is set; an empty function removes the handler.
void setPolicyHandler(std::function<void(ActivationPolicy)> handler);

} // namespace DockPresence
