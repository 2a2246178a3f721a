#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Models/SummaryModels.h"
#include "Networking/AccountClient.h"

// The post-event summary of one event: the last summary received, the loading
// flag of the first fetch, the message of the last failed fetch, and the number
// of tables the coverage figures are asked for (the sheet's stepper edits it).
//
// Owner: the summary sheet, one model per sheet. Thread: GUI thread only.
// Cancellation: fetches are not cancelled; one that ends after the model is gone
// changes nothing. Fetches may overlap: only the outcome of the one started last
// is applied, while the first answer of any of them ends loading.
class SummaryViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryViewModel)
    Q_PROPERTY(std::optional<SummaryPayload> payload READ payload NOTIFY payloadChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(qint64 tableCount READ tableCount WRITE setTableCount NOTIFY tableCountChanged)

public:
    SummaryViewModel(QUrl baseURL, QString token, QObject *parent = nullptr);
    ~SummaryViewModel() override;

    const std::optional<SummaryPayload> &payload() const { return m_payload; }
    // True until the first fetch has answered; never true again.
    bool isLoading() const { return m_isLoading; }
    // The description of the last failed fetch; cleared when a fetch starts.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    qint64 tableCount() const { return m_tableCount; }

    const QString &token() const { return m_token; }

    // A new count fetches the summary again for it (a count below 1 lets the
    // service choose); the setter does not wait for that fetch.
    void setTableCount(qint64 count);

    // Fetches the summary. With `useTableCount` the model's count (when at least
    // 1) is sent; without it the service's count is adopted from the reply, with
    // no further fetch. Never fails: the outcome shows in the properties.
    QCoro::Task<> fetch(bool useTableCount);

Q_SIGNALS:
    void payloadChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void tableCountChanged();

private:
    QCoro::Task<> fetchTask(AccountClient client, QString token, std::optional<qint64> tables, bool adoptTableCount,
                            quint64 generation);

    void setPayload(std::optional<SummaryPayload> payload);
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);
    void storeTableCount(qint64 count);

    AccountClient m_client;
    QString m_token;
    std::optional<SummaryPayload> m_payload;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;
    qint64 m_tableCount = 0;
    quint64 m_generation = 0; // of the fetch started last
};
