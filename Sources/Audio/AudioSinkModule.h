#pragma once

#include <functional>

#include <QtGlobal>

// The boundary between the application and the sound output module
// (lib/cratewise/cratewise_audiosink), which alone links Qt Multimedia and is
// loaded when a preview first opens its device, so starting the app maps none of
// Qt Multimedia's libraries. Only this abstract interface and plain values cross
// it. Both sides are built from the same tree; kVersion only guards against a
// stale module next to a newer binary.
namespace AudioSinkModule {

inline constexpr int kVersion = 1;

struct Format {
    int sampleRate = 0;
    int channels = 0;
    bool float32 = true; // otherwise signed 16-bit
};

// The default output device. Created, used and destroyed on one thread (the
// preview player's worker), which must run an event loop.
class Sink {
public:
    virtual ~Sink() = default;

    // The format closest to `wanted` that the device takes; false when there is
    // no device.
    virtual bool negotiate(Format wanted, Format *taken) = 0;
    // Starts pulling interleaved frames through `pull` (returns how many it
    // wrote); `lost` is called when the device goes away. False when the device
    // cannot start.
    virtual bool start(std::function<int(char *out, int frames)> pull, std::function<void()> lost) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual qint64 bufferedFrames() const = 0;
};

inline constexpr char kVersionSymbol[] = "cratewise_audiosink_version";
inline constexpr char kCreateSymbol[] = "cratewise_audiosink_create";

using VersionFunction = int (*)();
// A new sink, owned by the caller.
using CreateFunction = Sink *(*)();

} // namespace AudioSinkModule
