#pragma once

#include <QString>

// Whether a local file holds audio a player can play: a regular file in one of
// the cache's audio formats with an audio stream that has a decoder, a
// duration above zero, one decodable frame, and packets that cover the
// duration its header states (a download cut short claims more than it holds).
// FFmpeg's libraries live in a module loaded on first use, so starting the app
// does not load them. Thread-safe; blocking (call it off the GUI thread, on
// WorkerPools::files()).
namespace MediaProbe {

enum class Verdict {
    Unplayable,
    Playable,
    // Decodes, but ends well before the duration its header states.
    Incomplete,
};

Verdict check(const QString &path);

inline bool decodesAudio(const QString &path)
{
    return check(path) == Verdict::Playable;
}

// The folder the module is loaded from: lib/cratewise next to the binary's folder.
QString moduleDirectory();

} // namespace MediaProbe
