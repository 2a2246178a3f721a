#pragma once

class QThreadPool;

// Thread pools of our own for work handed off the GUI thread.
//
// Nothing that can block or run long goes to Qt's global pool: the raster paint
// engine splits large fills and conversions across that pool and waits for the
// pieces, so one stuck task there (a probe reading a FIFO, a huge image
// decode) stops every window from painting. Both pools are created on first use
// and last for the process; the application object waits for their work as it
// goes. Callable from any thread.
namespace WorkerPools {

// Work that waits on files and tools: probing and decoding MP3s, copying,
// renaming and searching folders. Its size caps how many can wait at once.
QThreadPool *files();

// Pure computation on outside data: reading long replies, decoding pictures.
QThreadPool *decoding();

} // namespace WorkerPools
