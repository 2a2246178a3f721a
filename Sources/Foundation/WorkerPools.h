#pragma once

class QThreadPool;

// Thread pools of our own for work handed off the GUI thread.
//
// Nothing that can block or run long goes to Qt's global pool: the raster paint
// engine splits large fills and conversions across that pool and waits for the
// pieces, so one stuck task there (a probe reading a FIFO, a huge image
// decode) stops every window from painting. The pools are created on first use
// and last for the process. The application object, as it goes, waits for each
// pool's work a bounded time, shortest for artwork()'s and photos()', which stop
// as it begins: what is left then ends with the process, so work that writes
// where the DJ looks writes a working file and renames it. Callable from any
// thread.
namespace WorkerPools {

// Work that waits on files and tools: probing and decoding MP3s, copying,
// renaming and searching folders. Its size caps how many can wait at once.
QThreadPool *files();

// Pure computation on outside data of bounded cost: reading long service replies.
QThreadPool *decoding();

// Decoding pictures a guest picked, whose cost is the guest's to choose: they
// never hold the threads service replies are read on. Quitting does not wait
// for this work: it stops where it stands once abandoning() turns true.
QThreadPool *artwork();

// Decoding pictures the DJ picks for the profile, whose cost is still the
// file's to choose: they never hold the threads MP3s are prepared on, nor wait
// behind guests' covers. One at a time, as only the newest pick matters and
// one can take hundreds of megabytes. Quitting does not wait for this work: it
// stops where it stands once abandoning() turns true.
QThreadPool *photos();

// True from the moment the application object goes: artwork() and photos()
// work gives up.
bool abandoning();

} // namespace WorkerPools
