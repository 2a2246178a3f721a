#pragma once

#include <functional>

#include <QHash>
#include <QSet>
#include <QWidget>

class CWButton;
class LiveRequestsHub;
class MenuBarRequestRow;
class QScrollArea;
class QShortcut;
class QVBoxLayout;

// The tray panel: every waiting request of the followed live events as a row
// (with the event's name on every row once two events have requests), or why
// the list is empty, and a footer to bring a main window up or quit. Showing
// and hiding it, whatever shows it, tells the hub (menuDidOpen/menuDidClose).
// It keeps no state of its own beyond its rows, which it keys by request id.
// The list scrolls from nine rows, or sooner where the screen is too short for
// it and the footer.
//
// `dragActive` is true while a drag from one of its rows runs: whoever shows it
// keeps it up then, though the desktop takes the focus for the drag.
//
// Owner: whoever shows it (the tray). Thread: GUI thread only. While hidden it
// only notes that the list changed and rebuilds when shown again.
class MenuBarRequestsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarRequestsView)
    Q_PROPERTY(bool dragActive READ isDragActive NOTIFY dragActiveChanged)

public:
    static constexpr int kWidth = 340;
    static constexpr int kScrollHeight = 444; // eight rows of 54 and 6 above and below
    static constexpr int kListPadding = 6;

    // `openMainWindow` brings a main window up (the window manager's call).
    MenuBarRequestsView(LiveRequestsHub *hub, std::function<void()> openMainWindow, QWidget *parent = nullptr);

    // The rows in list order, and the text shown instead of them (empty while rows show).
    QList<MenuBarRequestRow *> rows() const;
    QString emptyText() const;
    bool isScrolling() const;
    bool isDragActive() const { return !m_dragging.isEmpty(); }
    QScrollArea *scrollArea() const { return m_scroll; }
    CWButton *openButton() const { return m_open; }
    CWButton *quitButton() const { return m_quit; }
    // How rows show a file in its folder (tests record it instead).
    void setShowInFolder(std::function<void(const QString &)> show);

Q_SIGNALS:
    // "Quit" or Ctrl+Q: the application should end.
    void quitRequested();
    void dragActiveChanged(bool active);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void listChanged();
    void rebuild();
    void openMainWindow();
    void setDragging(QObject *source, bool dragging);

    LiveRequestsHub *m_hub;
    std::function<void()> m_openMainWindow;
    std::function<void(const QString &)> m_showInFolder;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    CWButton *m_open;
    CWButton *m_quit;
    QShortcut *m_quitShortcut = nullptr;
    QHash<QString, MenuBarRequestRow *> m_rows;
    QList<MenuBarRequestRow *> m_order;
    // The rows' drag surfaces whose drag runs.
    QSet<QObject *> m_dragging;
    bool m_dirty = true;
    bool m_isOpen = false;
};
