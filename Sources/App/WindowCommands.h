#pragma once

class QAction;
class QWidget;

// The application's commands that reach beyond the window they are typed in, so
// every window answers their keys: the main windows list them in their File menu,
// the browser window, which has no menu bar, carries them as its own actions, and
// the sheets of either answer New Window and Quit (Ctrl+W closes the sheet).
// Each adds its action to `to` (a menu or a window), owned by it; the caller
// connects triggered() to whoever carries the command out.
namespace WindowCommands {

// "New Window", Ctrl+Shift+N (Ctrl+N belongs to the home's "New event").
QAction *addNewWindow(QWidget *to);
// "Close Window", Ctrl+W.
QAction *addCloseWindow(QWidget *to);
// "Quit", Ctrl+Q.
QAction *addQuit(QWidget *to);

} // namespace WindowCommands
