#pragma once

#include <QString>

// Whether a local file holds audio a player can play: an audio stream with a
// decoder, a duration above zero and one decodable frame. FFmpeg's libraries
// live in a module loaded on first use, so starting the app does not load them.
// Thread-safe; blocking (call it off the GUI thread).
namespace MediaProbe {

bool decodesAudio(const QString &path);

// The folder the module is loaded from: lib/cratewise next to the binary's folder.
QString moduleDirectory();

} // namespace MediaProbe
