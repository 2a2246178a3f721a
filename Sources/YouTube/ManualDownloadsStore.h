#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include "YouTube/YouTubeVideo.h"

class YouTubeAudioEngine;

// One manual download: the video and how far its MP3 copy in Downloads has come.
struct ManualDownload {
    struct State {
        enum class Kind { preparing, saving, saved, failed };

        Kind kind = Kind::preparing;
        QString path;    // saved: the copy in Downloads
        QString message; // failed: the text to show

        static State preparing() { return {}; }
        static State saving() { return {Kind::saving, {}, {}}; }
        static State saved(QString path) { return {Kind::saved, std::move(path), {}}; }
        static State failed(QString message) { return {Kind::failed, {}, std::move(message)}; }

        bool operator==(const State &) const = default;
    };

    YouTubeVideo video;
    State state;

    const QString &id() const { return video.id; }
    bool operator==(const ManualDownload &) const = default;
};

// The MP3 downloads the DJ starts by hand from the browser window: one item per
// video ID, newest first, in memory only (empty at every launch). Each download
// goes through the store's own audio engine, urgently, and ends as a copy in
// Downloads; it is never cancelled, so it finishes after the window closes,
// and a sign-out leaves it running: the browser window is the DJ's own.
// A saved copy counts only while the engine finds it the video's audio
// (YouTubeAudioEngine::downloadsCopyStatus): a file moved away, or another
// song's file that took its name, turns its item into failed.
// Owner: the application object (one per application). Thread: GUI thread only;
// the slow work runs in the engine and its shared download coordinator.
class ManualDownloadsStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ManualDownloadsStore)

public:
    static inline const QString kMovedOrDeletedMessage =
        QStringLiteral("This file was moved or deleted. Download it again to restore the copy in Downloads.");
    static inline const QString kReplacedMessage =
        QStringLiteral("This file was replaced by another one. Download it again to restore the copy in Downloads.");

    explicit ManualDownloadsStore(QObject *parent = nullptr);
    // The seam for tests: the engine looks for its tools in `resourcesDir`.
    explicit ManualDownloadsStore(const QString &resourcesDir, QObject *parent = nullptr);
    ~ManualDownloadsStore() override;

    YouTubeAudioEngine *engine() const { return m_engine; }
    const QList<ManualDownload> &items() const { return m_items; }
    // The item of the video with the same ID (title and channel not compared).
    std::optional<ManualDownload> item(const YouTubeVideo &video) const;
    bool isDownloading(const QString &videoID) const { return m_tasks.contains(videoID); }

    // Starts the video's download unless one runs or its saved copy is still
    // the video's audio. Returns at once.
    void download(const YouTubeVideo &video);
    // Asks for a saved copy to be shown in its folder (revealFileRequested); a
    // copy that is gone or another song's turns the item into failed. Other
    // states: nothing.
    void showInFinder(const ManualDownload &item);
    // Looks at every saved copy again (as the window shows them): one that is
    // no longer the video's audio turns its item into failed.
    void recheckSaved();

Q_SIGNALS:
    void itemsChanged();
    // The view layer shows `path` selected in the file manager.
    void revealFileRequested(const QString &path);

private:
    QCoro::Task<> run(YouTubeVideo video);
    QCoro::Task<> reveal(ManualDownload item);
    void copyStatusChanged(const QString &videoID);
    // The item's state once its saved copy at `path` no longer counts.
    static ManualDownload::State lostCopy(const QString &path);
    void update(const QString &videoID, const ManualDownload::State &state);

    YouTubeAudioEngine *m_engine;
    QList<ManualDownload> m_items;
    QSet<QString> m_tasks;
};
