#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class LiveRequestsHub;

// The tray item's face for a hub: a music-list symbol and, from one waiting request
// on, the count drawn into it. Showing it the first time starts the hub, so the
// stored account is followed before any window signs the hub in.
// Owner: the application object. Thread: GUI thread only.
class MenuBarStatusLabel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarStatusLabel)

public:
    explicit MenuBarStatusLabel(LiveRequestsHub *hub, QObject *parent = nullptr);

    // Called when the label goes on screen (or would, on a desktop without a tray).
    void shown();

    QIcon icon() const;
    QString toolTip() const;

    // The symbol with `count` drawn in; no count below 1.
    static QIcon iconFor(int count);
    // "Cratewise, 1 request", else "Cratewise, <count> requests" (0 included).
    static QString toolTipFor(int count);

Q_SIGNALS:
    void changed();

private:
    LiveRequestsHub *m_hub;
    bool m_started = false;
    int m_shownCount = 0;
};
