#pragma once

#include <optional>

#include <QString>

#include "Audio/AudioEngineModels.h"

// Which audio control a request row shows, decided from the engine's state
// for the track and the row's own state: the one decision of the queue and of
// the tray's rows. Kept apart from the widgets so the whole table can be
// checked without drawing.
struct QueueAudioControl {
    enum class Kind {
        markingSpinner,  // "Marking request played"
        inDownloads,     // the chip over the saved copy; drags `dragPath`
        saveToDownloads, // the copy failed; drags the MP3 itself
        savingSpinner,   // "Saving to Downloads"
        progress,        // the download ring with `progress`
        retry,           // the preparation failed; tooltip `message`
        nothing,
    };

    Kind kind = Kind::nothing;
    double progress = 0;
    QString message;  // retry / saveToDownloads: the failure text
    QString dragPath; // inDownloads: the saved copy; saveToDownloads: the local MP3

    bool operator==(const QueueAudioControl &) const = default;

    // `localFile`: the row's found file, else the observer's ready file, else the
    // engine's ready path. An empty path counts as none.
    static QueueAudioControl decide(const AudioPreparationStatus &preparation,
                                    const std::optional<DownloadsCopyStatus> &copy,
                                    const std::optional<QString> &localFile, bool isMarkingPlayed);
};
