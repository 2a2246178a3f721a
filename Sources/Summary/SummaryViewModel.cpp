#include "Summary/SummaryViewModel.h"

#include <QPointer>

SummaryViewModel::SummaryViewModel(QUrl baseURL, QString token, QObject *parent)
    : QObject(parent)
    , m_client(std::move(baseURL))
    , m_token(std::move(token))
{}

SummaryViewModel::~SummaryViewModel() = default;

void SummaryViewModel::setTableCount(qint64 count)
{
    if (count == m_tableCount)
        return;
    storeTableCount(count);
    // Not awaited: the stepper goes on while the summary reloads.
    fetch(true);
}

QCoro::Task<> SummaryViewModel::fetch(bool useTableCount)
{
    setErrorMessage(std::nullopt);
    std::optional<qint64> tables;
    if (useTableCount && m_tableCount >= 1)
        tables = m_tableCount;
    return fetchTask(m_client, m_token, tables, !useTableCount, ++m_generation);
}

QCoro::Task<> SummaryViewModel::fetchTask(AccountClient client, QString token, std::optional<qint64> tables,
                                          bool adoptTableCount, quint64 generation)
{
    QPointer<SummaryViewModel> self(this);
    ServiceResult<SummaryPayload> result = co_await client.fetchSummary(token, tables);
    if (!self)
        co_return;

    // An older fetch that answers after a newer one started would show figures
    // for a table count the DJ has already stepped past.
    if (generation == m_generation) {
        if (result.ok()) {
            SummaryPayload payload = std::move(result).value();
            const qint64 serverTableCount = payload.tableCount;
            setPayload(std::move(payload));
            // Stored without the setter, so adopting the service's count
            // starts no second fetch.
            if (adoptTableCount)
                storeTableCount(serverTableCount);
        } else {
            setErrorMessage(result.errorDescription());
        }
    }
    setLoading(false);
}

void SummaryViewModel::setPayload(std::optional<SummaryPayload> payload)
{
    if (payload == m_payload)
        return;
    m_payload = std::move(payload);
    Q_EMIT payloadChanged();
}

void SummaryViewModel::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void SummaryViewModel::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void SummaryViewModel::storeTableCount(qint64 count)
{
    if (count == m_tableCount)
        return;
    m_tableCount = count;
    Q_EMIT tableCountChanged();
}
