#pragma once

#include <functional>

#include <QWidget>

class LiveRequestsHub;
class QLabel;

// The tray panel: the waiting requests of every followed live event. For now it
// says which account the hub follows and offers to open a main window.
class MenuBarRequestsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarRequestsView)

public:
    // `openMainWindow` brings a main window up (the "main" window group).
    MenuBarRequestsView(LiveRequestsHub *hub, std::function<void()> openMainWindow, QWidget *parent = nullptr);

private:
    void refresh();

    LiveRequestsHub *m_hub;
    QLabel *m_status;
};
