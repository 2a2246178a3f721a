# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Pairing/PairedSession.h
)
