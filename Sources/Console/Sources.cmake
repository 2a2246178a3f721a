# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  Console/ConsoleView.h Console/ConsoleView.cpp
)
list(APPEND CRATEWISE_CORE_SOURCES
  Console/ConsoleClock.h Console/ConsoleClock.cpp
  Console/ConsoleRequestObserver.h Console/ConsoleRequestObserver.cpp
  Console/ConsoleSettingsKey.h Console/ConsoleSettingsKey.cpp
  Console/ConsoleViewModel.h Console/ConsoleViewModel.cpp
  Console/RequestNotificationService.h Console/RequestNotificationService.cpp
)
