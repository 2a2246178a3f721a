#pragma once

#include <functional>

class QMenu;
class QMenuBar;

// The browser's menu of every main window: "Downloads" → "YouTube Audio Browser…"
// (Shift+Ctrl+Y), which opens the one browser window.
namespace YouTubeBrowserCommands {

QMenu *install(QMenuBar *menuBar, std::function<void()> openBrowserWindow);

} // namespace YouTubeBrowserCommands
