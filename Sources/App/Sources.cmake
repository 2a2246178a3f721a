# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  App/AppState.h App/AppState.cpp
  App/DockPresence.h App/DockPresence.cpp
  App/ReducedMotionMonitor.h App/ReducedMotionMonitor.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  App/AboutSheet.h App/AboutSheet.cpp
  App/AccountSignIn.h App/AccountSignIn.cpp
  App/AppStyle.h App/AppStyle.cpp
  App/CratewiseApp.h App/CratewiseApp.cpp
  App/MainWindow.h App/MainWindow.cpp
  App/RevealFailureMessage.h App/RevealFailureMessage.cpp
  App/RootView.h App/RootView.cpp
  App/UpdateChecker.h App/UpdateChecker.cpp
  App/WindowCommands.h App/WindowCommands.cpp
  App/WindowManager.h App/WindowManager.cpp
)

# The shell's pieces in areas whose own lists belong to other parts of the app:
# sign-in links (Auth) and the desktop platform services (Platform).
list(APPEND CRATEWISE_CORE_SOURCES
  Auth/DeepLinkCode.h Auth/DeepLinkError.h
  Auth/DeepLinkParser.h Auth/DeepLinkParser.cpp
  Auth/DeepLinkRouter.h Auth/DeepLinkRouter.cpp
  Platform/AppcastFeed.h Platform/AppcastFeed.cpp
  Platform/BundleInfo.h Platform/BundleInfo.cpp
  Platform/ReduceMotionSetting.h Platform/ReduceMotionSetting.cpp
  Platform/SingleInstance.h Platform/SingleInstance.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  Auth/AuthFlowView.h Auth/AuthFlowView.cpp
  Platform/AppcastUpdater.h Platform/AppcastUpdater.cpp
  Platform/DesktopIntegration.h Platform/DesktopIntegration.cpp
)

# The feed signature check uses libcrypto, in a module loaded on the first check
# (lib/cratewise next to bin/) so that starting the app does not load OpenSSL.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
cratewise_add_module(cratewise_signature
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Platform/SignatureModule.cpp LINK OpenSSL::Crypto)

include(${CMAKE_SOURCE_DIR}/packaging/Packaging.cmake)
