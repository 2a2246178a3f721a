#include "Audio/AudioEngineError.h"

AudioEngineError AudioEngineError::processFailed(QString message)
{
    return {Kind::ProcessFailed, std::move(message)};
}
AudioEngineError AudioEngineError::playback(QString underlying)
{
    return {Kind::Playback, std::move(underlying)};
}
AudioEngineError AudioEngineError::installationNotFound()
{
    return {Kind::InstallationNotFound, {}};
}
AudioEngineError AudioEngineError::invalidVideoID()
{
    return {Kind::InvalidVideoID, {}};
}
AudioEngineError AudioEngineError::missingOutput()
{
    return {Kind::MissingOutput, {}};
}
AudioEngineError AudioEngineError::cancelled()
{
    return {Kind::Cancelled, {}};
}

QString AudioEngineError::errorDescription() const
{
    switch (m_kind) {
    case Kind::ProcessFailed: {
        const QString trimmed = m_message.trimmed();
        return trimmed.isEmpty() ? QStringLiteral("The audio engine could not prepare this track.") : trimmed;
    }
    case Kind::Playback:
        return QStringLiteral("The MP3 could not be played: ") + m_message;
    case Kind::InstallationNotFound:
        return QStringLiteral("Cratewise's built-in yt-dlp, FFmpeg, and Deno tools could not be loaded.");
    case Kind::InvalidVideoID:
        return QStringLiteral("This request does not contain a valid YouTube video ID.");
    case Kind::MissingOutput:
        return QStringLiteral("The audio engine finished without producing an MP3.");
    case Kind::Cancelled:
        return QStringLiteral("The audio preparation was stopped.");
    }
    return {};
}
