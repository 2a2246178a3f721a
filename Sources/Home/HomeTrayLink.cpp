#include "Home/HomeTrayLink.h"

#include "Console/LiveRequestsHub.h"
#include "Home/EventListModel.h"

HomeTrayLink::HomeTrayLink(EventListModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(m_model, &EventListModel::refreshFinished, this, [this] {
        // Every successful fetch restarts the tray's list age, changed or not. Only
        // a list received is handed on: the tray lets go of every event missing
        // from what it is given.
        if (m_started && m_model->hasList() && !m_model->errorMessage())
            LiveRequestsHub::shared()->updateSessions(m_model->sessions());
    });
    // A console closed: the tray wants the list again, and so does the home.
    connect(LiveRequestsHub::shared(), &LiveRequestsHub::sessionsRefreshRequested, this,
            [this] { m_model->refresh(); });
}

void HomeTrayLink::start(const AccountSession &account)
{
    m_started = true;
    follow(account);
}

void HomeTrayLink::follow(const AccountSession &account) const
{
    LiveRequestsHub::shared()->signIn(account);
}
