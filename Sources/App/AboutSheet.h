#pragma once

#include <QDialog>

// The "About Cratewise" sheet: the app's name, version and what it is for under
// the sheet's own heading and close button, with an OK button, in the colours of
// the window it belongs to (WindowPlacement::makeSheet). It deletes itself when
// closed.
// Owner: its parent window. Thread: GUI thread only.
class AboutSheet final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutSheet)

public:
    explicit AboutSheet(QWidget *parent);
};
