#pragma once

#include <functional>

// Whether the application is present as windows or only as its tray item. Its
// open windows decide: regular while at least one is open, accessory once the
// last one closes. The windows that count are the main windows and the browser
// window, which can be open without any main window; popups, message boxes and
// the tray panel do not count. What accessory means on this desktop (stay in the
// tray, or quit when there is no tray) is up to the handler the application
// installs. GUI thread only.
namespace DockPresence {

enum class ActivationPolicy { regular, accessory };

int openMainWindows();
ActivationPolicy activationPolicy();

// Called by every main window's root view when it is created and destroyed.
void mainWindowAppeared();
void mainWindowDisappeared();
// Called for the browser window when it is created and destroyed.
void otherWindowAppeared();
void otherWindowDisappeared();

// Receives every policy that is set; an empty function removes the handler.
void setPolicyHandler(std::function<void(ActivationPolicy)> handler);

} // namespace DockPresence
