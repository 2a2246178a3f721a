#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "Models/ConsoleModels.h"
#include "Pairing/PairedSession.h"

class ConsoleRequestObserver;
class ConsoleViewModel;
class LiveRequestsHub;
class QTimer;
class YouTubeAudioEngine;

// One event's live road while a console shows it: the event's state model
// (which polls), its audio engine, and its request observer, fed each state
// whose requests changed. open() starts it and hands the event to the hub,
// whose feed then follows this road's engine, states and refresh instead of
// polling; close() stops it and hands the event back while the engine still
// lives, so the feed goes on from what this road made ready or saw fail.
// Each state's new requests are observed a turn after it was listed, and the
// silent preparation of the rest a turn later: one state of thousands of
// requests would otherwise hold the window for both.
//
// Owner: the console view that shows it. Thread: GUI thread only.
// Cancellation: close() (or destruction) stops the polling, the observer and
// the preview; downloads already under way run on under the coordinator, and
// the hub's feed tells their readiness.
class LiveEventRoad final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveEventRoad)

public:
    // The audio tools are looked for in `audioResourcesDir`; `hub` takes the
    // event while the road is open.
    LiveEventRoad(PairedSession session, const QString &audioResourcesDir, LiveRequestsHub *hub,
                  QObject *parent = nullptr);
    ~LiveEventRoad() override;

    const PairedSession &session() const { return m_session; }
    ConsoleViewModel *viewModel() const { return m_viewModel; }
    YouTubeAudioEngine *audioEngine() const { return m_audioEngine; }
    ConsoleRequestObserver *requestObserver() const { return m_requestObserver; }
    bool isOpen() const { return m_opened && !m_closed; }

    // Hands the event to the hub, takes the stored state as the baseline and
    // starts polling. Once only: a closed road stays closed.
    void open();
    // Stops polling, the observer and the preview, and gives the event back to the hub.
    void close();

private:
    void payloadChanged();
    void payloadRequestsChanged();
    void observeNextState();

    const PairedSession m_session;
    QPointer<LiveRequestsHub> m_hub;
    ConsoleViewModel *m_viewModel;
    YouTubeAudioEngine *m_audioEngine;
    ConsoleRequestObserver *m_requestObserver;
    QList<ConsolePayload> m_statesToObserve;
    QTimer *m_observeTimer;
    bool m_observedFirstState = false; // the first one's new requests were looked at
    bool m_opened = false;
    bool m_closed = false;
};
