#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (a desktop logout, `kill`) and SIGINT (Ctrl+C in a terminal)
// into quitRequested() on the GUI thread, so the application ends through its
// event loop as it does on Ctrl+Q: windows closed, downloads stopped, working
// files removed. The handler only writes a byte to a socket (async-signal-safe)
// and then gives the signal back its default action, so a second one while
// that quit is under way ends the process at once.
// Owner: main(), at most one per process. Thread: the GUI thread. The
// destructor restores the default actions.
class UnixSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnixSignals)

public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

Q_SIGNALS:
    void quitRequested();

private:
    void drain();

    int m_read = -1;
    QSocketNotifier *m_notifier = nullptr;
};
