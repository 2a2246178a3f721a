#include "Console/LiveEventRoad.h"

#include <QTimer>

#include "Audio/AudioPreview.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleViewModel.h"
#include "Console/LiveRequestsHub.h"
#include "Console/RequestNotificationService.h"
#include "Networking/CratewiseClient.h"

namespace {

QCoro::Task<> refreshModel(QPointer<ConsoleViewModel> model)
{
    if (model)
        co_await model->fetchOnce();
}

} // namespace

LiveEventRoad::LiveEventRoad(PairedSession session, const QString &audioResourcesDir, LiveRequestsHub *hub,
                             QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_hub(hub)
    , m_viewModel(new ConsoleViewModel(CratewiseClient(m_session.baseURL, m_session.token), this))
    , m_audioEngine(new YouTubeAudioEngine(audioResourcesDir, this))
    , m_requestObserver(new ConsoleRequestObserver(m_session.token, RequestNotificationService::shared(), this))
    , m_observeTimer(new QTimer(this))
{
    m_observeTimer->setSingleShot(true);
    m_observeTimer->setInterval(0);
    connect(m_observeTimer, &QTimer::timeout, this, &LiveEventRoad::observeNextState);
    // A reply that only moves the service's sync time is no new state for the observer.
    connect(m_viewModel, &ConsoleViewModel::requestsChanged, this, &LiveEventRoad::payloadRequestsChanged);
    connect(m_viewModel, &ConsoleViewModel::payloadChanged, this, &LiveEventRoad::payloadChanged);
}

LiveEventRoad::~LiveEventRoad()
{
    close();
}

void LiveEventRoad::open()
{
    if (m_opened)
        return;
    m_opened = true;
    QPointer<ConsoleViewModel> model = m_viewModel;
    if (m_hub)
        m_hub->consoleOpened(m_session, m_audioEngine, m_viewModel->payload(), [model] { return refreshModel(model); });
    m_requestObserver->establishBaseline(m_viewModel->payload(), m_audioEngine);
    m_viewModel->start();
    RequestNotificationService::shared()->askPermissionIfNotDetermined();
}

void LiveEventRoad::close()
{
    if (!m_opened || m_closed)
        return;
    m_closed = true;
    m_statesToObserve.clear();
    m_observedFirstState = false;
    m_viewModel->setDesiredRunning(false);
    m_viewModel->stopPolling();
    m_requestObserver->stop();
    m_audioEngine->preview()->stopPlayback(true);
    if (m_hub)
        m_hub->consoleClosed(m_session.token, m_audioEngine);
}

void LiveEventRoad::payloadChanged()
{
    if (!isOpen() || !m_viewModel->payload())
        return;
    if (m_hub)
        m_hub->consoleUpdated(m_session.token, *m_viewModel->payload(), &m_viewModel->requestCards());
}

void LiveEventRoad::payloadRequestsChanged()
{
    if (!isOpen() || !m_viewModel->payload())
        return;
    // A timer, not a posted call: the window's own events come between.
    m_statesToObserve.append(*m_viewModel->payload());
    m_observeTimer->start();
}

void LiveEventRoad::observeNextState()
{
    if (m_closed || m_statesToObserve.isEmpty())
        return;
    // New requests first, on a turn of their own: they take the next free
    // download slot, ahead of the silent preparation of the rest.
    if (!std::exchange(m_observedFirstState, true)) {
        m_requestObserver->observe(m_statesToObserve.constFirst(), m_audioEngine);
    } else {
        m_requestObserver->establishBaseline(m_statesToObserve.takeFirst(), m_audioEngine);
        m_observedFirstState = false;
    }
    if (!m_statesToObserve.isEmpty())
        m_observeTimer->start();
}
