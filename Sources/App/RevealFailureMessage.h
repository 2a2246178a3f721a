#pragma once

#include <QString>

class QMessageBox;

// Tells the DJ that a file could not be shown in its folder, naming it by its
// path (plain and selectable, so it can be copied). One message at a time: a
// later failure updates the one on screen. It stands beside the active window
// and blocks nothing. Thread: GUI thread.
namespace RevealFailureMessage {

QMessageBox *show(const QString &filePath);

} // namespace RevealFailureMessage
