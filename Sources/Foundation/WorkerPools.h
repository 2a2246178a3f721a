#pragma once

class QThreadPool;

// Thread pools of our own for work handed off the GUI thread.
//
// Nothing that can block or run long goes to Qt's global pool: the raster paint
// engine splits large fills and conversions across that pool and waits for the
// pieces, so one stuck task there (a probe reading a FIFO, a huge image
// decode) stops every window from painting. The pools are created on first use
// and last for the process; the application object waits for the work of
// files() and decoding() as it goes, and only moments for artwork()'s. Callable
// from any thread.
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

// True from the moment the application object goes: artwork() work gives up.
bool abandoning();

} // namespace WorkerPools
