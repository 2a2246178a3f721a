# Files of this area: the building blocks every other area may use (the
# awaitable and what is built on it, file handles). It includes nothing of the
# app's own. CORE: no QtWidgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Foundation/FileHandle.h
  Foundation/FileHandle.cpp
  Foundation/SharedOutcome.h
  Foundation/Suspension.h
)
