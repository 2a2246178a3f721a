# Files of this area. CORE: no QtWidgets; UI: widgets.
# Shared machinery below every feature: it includes nothing of theirs.
list(APPEND CRATEWISE_CORE_SOURCES
  Core/AppClock.h Core/AppClock.cpp
  Core/BootClock.h Core/BootClock.cpp
)
