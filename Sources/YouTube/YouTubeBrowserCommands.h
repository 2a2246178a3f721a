#pragma once

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The browser's menu of every main window: "Downloads" → "YouTube Audio Browser…"
// (Shift+Ctrl+Y), which opens the one browser window.
namespace YouTubeBrowserCommands {

QMenu *install(QMenuBar *menuBar, std::function<void()> openBrowserWindow);
// The same command added to `to` (a window without that menu answers its key too).
QAction *addOpenBrowser(QWidget *to, std::function<void()> openBrowserWindow);

} // namespace YouTubeBrowserCommands
