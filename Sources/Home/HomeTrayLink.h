#pragma once

#include <QObject>

#include "Models/AccountSession.h"

class EventListModel;

// What the tray (LiveRequestsHub) learns from an events home, and what it asks
// of it. The tray follows the account the home shows, and once the home has
// started it is handed every list the home receives, so the tray needs no
// fetch of its own after one. When a console closes the tray asks for the list
// again, and the home's model fetches it.
//
// Owner: the home, which makes it after its own handling of a finished refresh:
// the tray hears of a list after the home shows it. Thread: GUI thread.
// Cancellation: nothing reaches the tray once the link is gone.
class HomeTrayLink final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeTrayLink)

public:
    HomeTrayLink(EventListModel *model, QObject *parent);

    // The home started: the tray follows `account` and from now on hears of
    // every list received.
    void start(const AccountSession &account);
    // The tray follows `account` again: the home came back, or its account changed while shown.
    void follow(const AccountSession &account) const;

private:
    EventListModel *m_model;
    bool m_started = false;
};
