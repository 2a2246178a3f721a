# Files of this area: the building blocks every other area may use (the clock,
# the worker pools, the awaitable and what is built on it, file handles, working
# files, the value-or-error result). It includes nothing of the app's own.
# CORE: no QtWidgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Foundation/AppClock.h
  Foundation/AppClock.cpp
  Foundation/BootClock.h
  Foundation/BootClock.cpp
  Foundation/WorkerPools.h
  Foundation/WorkerPools.cpp
  Foundation/AbandonableInput.h
  Foundation/AbandonableInput.cpp
  Foundation/WorkingFiles.h
  Foundation/WorkingFiles.cpp
  Foundation/FileHandle.h
  Foundation/FileHandle.cpp
  Foundation/Result.h
  Foundation/SharedOutcome.h
  Foundation/Suspension.h
  Foundation/SignalWait.h
)
