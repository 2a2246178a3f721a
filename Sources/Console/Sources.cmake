# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  Console/ConsoleView.h Console/ConsoleView.cpp
)
list(APPEND CRATEWISE_CORE_SOURCES
  Console/RequestNotificationService.h Console/RequestNotificationService.cpp
)
