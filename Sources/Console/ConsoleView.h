#pragma once

#include <functional>

#include <QWidget>

#include "Pairing/PairedSession.h"

class ConsoleRequestObserver;
class ConsoleViewModel;
class YouTubeAudioEngine;

// The live console of one event. For now: the event's name and the way back,
// over the console's live data: it owns the event's state model, audio engine
// and request observer, polls while it is shown, announces new requests and
// prepares their audio. Calls `onDone` when the DJ presses "Events".
//
// Owner: the root view. Thread: GUI thread only. Destroying it stops polling and
// drops the observer's preparations; downloads already under way run on.
class ConsoleView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleView)

public:
    ConsoleView(PairedSession session, std::function<void()> onDone, QWidget *parent = nullptr);
    ~ConsoleView() override;

    const PairedSession &session() const { return m_session; }
    ConsoleViewModel *viewModel() const { return m_viewModel; }
    YouTubeAudioEngine *audioEngine() const { return m_audioEngine; }
    ConsoleRequestObserver *requestObserver() const { return m_requestObserver; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void appear();
    void payloadRequestsChanged();

    PairedSession m_session;
    ConsoleViewModel *m_viewModel;
    YouTubeAudioEngine *m_audioEngine;
    ConsoleRequestObserver *m_requestObserver;
    bool m_appeared = false;
};
