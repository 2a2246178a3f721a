# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  App/AppState.h App/AppState.cpp
  App/DockPresence.h App/DockPresence.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  App/AboutSheet.h App/AboutSheet.cpp
  App/AccountSignIn.h App/AccountSignIn.cpp
  App/AppcastUpdater.h App/AppcastUpdater.cpp
  App/AppStyle.h App/AppStyle.cpp
  App/CratewiseApp.h App/CratewiseApp.cpp
  App/MainWindow.h App/MainWindow.cpp
  App/RevealFailureMessage.h App/RevealFailureMessage.cpp
  App/RootView.h App/RootView.cpp
  App/UpdateChecker.h App/UpdateChecker.cpp
  App/WindowCommands.h App/WindowCommands.cpp
  App/WindowManager.h App/WindowManager.cpp
)

include(${CMAKE_SOURCE_DIR}/packaging/Packaging.cmake)
