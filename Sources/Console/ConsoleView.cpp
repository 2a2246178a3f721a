#include "Console/ConsoleView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleViewModel.h"
#include "Console/RequestNotificationService.h"
#include "MenuBar/LiveRequestsHub.h"
#include "Networking/CratewiseClient.h"

ConsoleView::ConsoleView(PairedSession session, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_viewModel(new ConsoleViewModel(CratewiseClient(m_session.baseURL, m_session.token), this))
    , m_audioEngine(new YouTubeAudioEngine(this))
    , m_requestObserver(new ConsoleRequestObserver(m_session.token, RequestNotificationService::shared(), this))
{
    auto *layout = new QVBoxLayout(this);
    auto *back = new QPushButton(tr("Events"), this);
    back->setObjectName(QStringLiteral("events"));
    connect(back, &QPushButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("eventName"));
    name->setTextFormat(Qt::PlainText);
    name->setText(m_session.eventName.value_or(m_session.token));
    QFont font = name->font();
    font.setPixelSize(28);
    font.setBold(true);
    name->setFont(font);
    auto *note = new QLabel(tr("The live request queue appears here."), this);
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addStretch();

    // A reply that only moves the service's sync time is no new state for the observer.
    connect(m_viewModel, &ConsoleViewModel::requestsChanged, this, &ConsoleView::payloadRequestsChanged);
}

ConsoleView::~ConsoleView()
{
    if (!m_appeared)
        return;
    m_viewModel->setDesiredRunning(false);
    m_viewModel->stopPolling();
    m_requestObserver->stop();
    LiveRequestsHub::shared()->consoleClosed(m_session.token);
}

void ConsoleView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared)
        appear();
}

void ConsoleView::appear()
{
    m_appeared = true;
    LiveRequestsHub::shared()->consoleOpened(m_session);
    m_requestObserver->establishBaseline(m_viewModel->payload(), m_audioEngine);
    m_viewModel->start();
    RequestNotificationService::shared()->askPermissionIfNotDetermined();
}

void ConsoleView::payloadRequestsChanged()
{
    if (!m_appeared || !m_viewModel->payload())
        return;
    m_requestObserver->establishBaseline(m_viewModel->payload(), m_audioEngine);
    m_requestObserver->observe(*m_viewModel->payload(), m_audioEngine);
}
