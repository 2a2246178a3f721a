#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Models/AccountModels.h"
#include "Networking/AccountClient.h"

// The signed-in DJ's events as the service lists them, the loading flag of the
// home's first load and the message of the last failed load.
//
// Owner: the events home, one model per home. Thread: GUI thread only.
// Cancellation: refreshes are not cancelled; a refresh that ends after the model
// is gone changes nothing. Refreshes may overlap: one that another started after
// it has superseded changes nothing when it ends, not even loading, and does not
// report finishing; only the one started last does.
class EventListModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventListModel)
    Q_PROPERTY(QList<SessionSummary> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    // The time that splits live from finished events; tests pass a fixed one.
    using Clock = std::function<QDateTime()>;

    explicit EventListModel(QUrl baseURL, QObject *parent = nullptr);
    EventListModel(QUrl baseURL, Clock clock, QObject *parent = nullptr);
    ~EventListModel() override;

    // In the order of the service's reply.
    const QList<SessionSummary> &sessions() const { return m_sessions; }
    // True until the first refresh has answered; never true again.
    bool isLoading() const { return m_isLoading; }
    // Whether some refresh has received a list: before that sessions() is empty
    // for want of one, not because the DJ has no events.
    bool hasList() const { return m_hasList; }
    // The description of the last failed refresh; cleared when a refresh starts.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    const AccountClient &client() const { return m_client; }

    // The list split by expiry at one reading of the clock, in list order.
    struct Sections {
        QList<SessionSummary> live;
        QList<SessionSummary> past;
        // The reading of the clock the split was made at.
        QDateTime at;
        // The soonest expiry among the live events: when the split next changes
        // by itself. None without a live event.
        std::optional<QDateTime> nextExpiry;
    };

    // Split at the clock's current time; computed on every call so an event that
    // has just expired moves at the next read.
    Sections sections() const;
    QList<SessionSummary> liveSessions() const;
    QList<SessionSummary> pastSessions() const;
    bool hasLiveSession() const;

    // Fetches the list again. Never fails: the outcome shows in the properties.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void sessionsChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    // After every refresh that was not superseded, whatever its outcome and whether
    // or not anything changed: the live/finished split may have moved with the clock.
    void refreshFinished();

private:
    QCoro::Task<> refreshTask(AccountClient client, quint64 generation);

    void setSessions(QList<SessionSummary> sessions);
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);

    AccountClient m_client;
    Clock m_clock;
    QList<SessionSummary> m_sessions;
    bool m_isLoading = true;
    bool m_hasList = false;
    std::optional<QString> m_errorMessage;
    quint64 m_generation = 0; // of the refresh started last
};
