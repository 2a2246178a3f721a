# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  MenuBar/MenuBarStatusLabel.h MenuBar/MenuBarStatusLabel.cpp
  MenuBar/MenuBarRequestsView.h MenuBar/MenuBarRequestsView.cpp
  MenuBar/MenuBarRequestRow.h MenuBar/MenuBarRequestRow.cpp
)
list(APPEND CRATEWISE_CORE_SOURCES
  MenuBar/TrayRequestAudio.h MenuBar/TrayRequestAudio.cpp
)
