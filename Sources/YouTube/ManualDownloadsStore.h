#pragma once

#include <QObject>

class YouTubeAudioEngine;

// The MP3 downloads the DJ starts by hand from the browser window, held in memory
// only. Owns its own audio engine.
// Owner: the application object (one per application). Thread: GUI thread only.
class ManualDownloadsStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ManualDownloadsStore)

public:
    explicit ManualDownloadsStore(QObject *parent = nullptr);
    ~ManualDownloadsStore() override;

    YouTubeAudioEngine *engine() const { return m_engine; }

private:
    YouTubeAudioEngine *m_engine;
};
