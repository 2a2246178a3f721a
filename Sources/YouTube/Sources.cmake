# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  YouTube/ManualDownloadsStore.h YouTube/ManualDownloadsStore.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  YouTube/YouTubeBrowserView.h YouTube/YouTubeBrowserView.cpp
  YouTube/YouTubeBrowserCommands.h YouTube/YouTubeBrowserCommands.cpp
)
