#pragma once

class QAction;
class QDialog;
class QWidget;

// Where the application's windows and sheets open: inside the available area of
// one screen (the screen of the window they open from, else the pointer's), shrunk
// when they are larger than it with their frame. Where the desktop reports the whole
// screen as free (a Wayland compositor always does) room is left for a panel, and a
// frame not yet known (a window not shown yet, a title bar the desktop draws) counts
// as a typical one. The desktop may still move a window (a Wayland compositor places
// windows itself); the size is ours either way.
// Thread: GUI thread only.
namespace WindowPlacement {

// Before the top-level `window` is first shown: shrinks it (and its minimum size)
// to fit the available area with room for its frame, and puts it inside that area,
// offset from `origin`'s window when there is one, else centred. Its maximum size
// stays, so it can still be maximised, made full screen or grown on a larger screen.
void place(QWidget *window, const QWidget *origin);

// Makes `dialog` a sheet of its parent's window: a dialog with a title and a close
// button only, modal to that window (where the app draws window frames, a frameless
// one with an edge: that frame always has minimise and maximise), drawn in that
// window's appearance. When shown, a sheet larger than the available
// area is shrunk to fit (one whose layout fixes its size keeps it); QDialog itself
// keeps it inside the area. The application's commands its window carries (see
// carryIntoSheets) answer their keys in the sheet too, and Ctrl+W closes the sheet.
void makeSheet(QDialog *dialog);

// Lets `action`, a command of the window it belongs to that reaches beyond that
// window (New Window, Quit), answer its keys in the window's sheets as well: a
// sheet is a window of its own, and the keys would do nothing while it has the keyboard.
void carryIntoSheets(QAction *action);

} // namespace WindowPlacement
