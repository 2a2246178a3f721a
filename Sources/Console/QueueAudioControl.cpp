#include "Console/QueueAudioControl.h"

QueueAudioControl QueueAudioControl::decide(const AudioPreparationStatus &preparation,
                                            const std::optional<DownloadsCopyStatus> &copy,
                                            const std::optional<QString> &localFile, bool isMarkingPlayed)
{
    if (isMarkingPlayed)
        return {Kind::markingSpinner, 0, {}, {}};
    // The engine reports a copy as saved only while it is still this video's
    // audio: it can be dragged whatever the preparation says now.
    if (copy && copy->kind == DownloadsCopyStatus::Kind::Saved)
        return {Kind::inDownloads, 0, {}, copy->path};
    QString file;
    if (localFile)
        file = *localFile;
    if (file.isEmpty() && preparation.kind == AudioPreparationStatus::Kind::Ready)
        file = preparation.path;
    // A failed copy does not keep the MP3 itself from being dragged; with no
    // file to offer, the preparation decides.
    if (!file.isEmpty()) {
        if (copy && copy->kind == DownloadsCopyStatus::Kind::Failed)
            return {Kind::saveToDownloads, 0, copy->message, file};
        // A found file with no copy under way while a preparation runs or has
        // failed: nothing is saving it, so it is offered as it is.
        const bool preparationOwnsCopy = preparation.kind == AudioPreparationStatus::Kind::Ready
                                         || preparation.kind == AudioPreparationStatus::Kind::Idle;
        if (!copy && !preparationOwnsCopy)
            return {Kind::saveToDownloads, 0, {}, file};
        return {Kind::savingSpinner, 0, {}, {}};
    }
    switch (preparation.kind) {
    case AudioPreparationStatus::Kind::Preparing:
        return {Kind::progress, preparation.progress, {}, {}};
    case AudioPreparationStatus::Kind::Failed:
        return {Kind::retry, 0, preparation.message, {}};
    case AudioPreparationStatus::Kind::Ready:
    case AudioPreparationStatus::Kind::Idle:
        break;
    }
    return {Kind::nothing, 0, {}, {}};
}
