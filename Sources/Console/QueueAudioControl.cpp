#include "Console/QueueAudioControl.h"

namespace {

QueueAudioControl downloadsControl(const std::optional<DownloadsCopyStatus> &copy,
                                   const std::optional<QString> &localFile)
{
    if (!copy || copy->kind == DownloadsCopyStatus::Kind::Saving)
        return {QueueAudioControl::Kind::savingSpinner, 0, {}, {}};
    if (copy->kind == DownloadsCopyStatus::Kind::Saved)
        return {QueueAudioControl::Kind::inDownloads, 0, {}, copy->path};
    return {QueueAudioControl::Kind::saveToDownloads, 0, copy->message, localFile.value_or(QString())};
}

} // namespace

QueueAudioControl QueueAudioControl::decide(const AudioPreparationStatus &preparation,
                                            const std::optional<DownloadsCopyStatus> &copy,
                                            const std::optional<QString> &localFile, bool isMarkingPlayed)
{
    if (isMarkingPlayed)
        return {Kind::markingSpinner, 0, {}, {}};
    if (localFile && !localFile->isEmpty())
        return downloadsControl(copy, localFile);
    switch (preparation.kind) {
    case AudioPreparationStatus::Kind::Preparing:
        return {Kind::progress, preparation.progress, {}, {}};
    case AudioPreparationStatus::Kind::Ready:
        return downloadsControl(copy, preparation.path);
    case AudioPreparationStatus::Kind::Failed:
        return {Kind::retry, 0, preparation.message, {}};
    case AudioPreparationStatus::Kind::Idle:
        break;
    }
    return {Kind::nothing, 0, {}, {}};
}
