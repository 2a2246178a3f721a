#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// The application's presence on the desktop: the tray item with its popup panel,
// what happens when the last main window closes, and bringing windows forward.
// The only code that touches QSystemTrayIcon.
//
// Owner: the application object. Thread: GUI thread only.
class DesktopIntegration final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopIntegration)

public:
    // `windows`: main windows are open. `trayOnly`: the last one closed; with a tray
    // the application lives on there, without one it asks to quit.
    enum class Presence { windows, trayOnly };

    explicit DesktopIntegration(QObject *parent = nullptr);
    ~DesktopIntegration() override;

    // Shows the tray item when the desktop has a tray. `panel` is shown under the
    // item when it is clicked; the integration takes ownership of it.
    void showTrayItem(const QIcon &icon, const QString &toolTip, QWidget *panel);
    void setTrayIcon(const QIcon &icon);
    void setTrayToolTip(const QString &toolTip);
    bool hasTray() const;

    void setPresence(Presence presence);

    // show + raise + activate, restoring a minimised window.
    static void bringForward(QWidget *window);

Q_SIGNALS:
    void openMainWindowRequested();
    void quitRequested();

private:
    void togglePanel();

    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    QPointer<QWidget> m_panel;
};
