#pragma once

#include <QWidget>

// The main window until the app shell lands: shows which service this build
// talks to and whether an account is signed in.
class AppPlaceholderWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppPlaceholderWindow)

public:
    explicit AppPlaceholderWindow(QWidget *parent = nullptr);
};
