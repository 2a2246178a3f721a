#pragma once

#include <QString>

// A failed preparation, copy or playback of a track's audio, with the one text
// the views show for it.
class AudioEngineError {
public:
    enum class Kind { ProcessFailed, Playback, InstallationNotFound, InvalidVideoID, MissingOutput, Cancelled };

    // `message` is the text to show (a tool's concise error, a copy failure).
    static AudioEngineError processFailed(QString message);
    // `underlying` is the player's own description of what went wrong.
    static AudioEngineError playback(QString underlying);
    static AudioEngineError installationNotFound();
    static AudioEngineError invalidVideoID();
    static AudioEngineError missingOutput();
    // The run was stopped (the application is quitting); not a failure to show.
    static AudioEngineError cancelled();

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

    QString errorDescription() const;

    bool operator==(const AudioEngineError &) const = default;

private:
    AudioEngineError(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    {}

    Kind m_kind;
    QString m_message;
};
