# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Platform/ReducedMotionMonitor.h
  Platform/ReducedMotionMonitor.cpp
  Platform/CookieStore.h
  Platform/CookieStore.cpp
  Platform/KeyringStatus.h
  Platform/KeyringStatus.cpp
  Platform/SecretStore.h
  Platform/SecretStore.cpp
)
list(APPEND CRATEWISE_CORE_SOURCES
  Platform/NotificationCenter.h
  Platform/NotificationCenter.cpp
)
# The notification server's proxy, generated from its interface description into
# this directory's build folder; only NotificationCenter.cpp includes it.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/org.freedesktop.Notifications.xml PROPERTIES
  CLASSNAME NotificationsProxy NO_NAMESPACE ON)
qt_add_dbus_interface(CRATEWISE_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/org.freedesktop.Notifications.xml
  NotificationsProxy)
set_source_files_properties(Platform/NotificationCenter.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR})
# Showing files in their folders: the desktop's file manager over D-Bus, else
# xdg-open on the folder.
list(APPEND CRATEWISE_UI_SOURCES
  Platform/FileManager.h
  Platform/FileManager.cpp
)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/org.freedesktop.FileManager1.xml PROPERTIES
  CLASSNAME FileManager1Proxy NO_NAMESPACE ON)
qt_add_dbus_interface(CRATEWISE_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/org.freedesktop.FileManager1.xml
  FileManager1Proxy)
set_source_files_properties(Platform/FileManager.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR})
# Offers a file to the desktop (clipboard, dialogs, file manager).
list(APPEND CRATEWISE_UI_SOURCES
  Platform/ShareMenu.h
  Platform/ShareMenu.cpp
)
# Where windows and sheets open on the screen.
list(APPEND CRATEWISE_UI_SOURCES
)
list(APPEND CRATEWISE_CORE_SOURCES
  Platform/ApplicationActivity.h
  Platform/ApplicationActivity.cpp
  Platform/ColorSchemeSetting.h
  Platform/ColorSchemeSetting.cpp
  Platform/PortalSetting.h
  Platform/PortalSetting.cpp
  Platform/SleepMonitor.h
  Platform/SleepMonitor.cpp
  Platform/UnixSignals.h
  Platform/UnixSignals.cpp
)
# What the shell needs of the desktop: the update feed, the bundle's paths, the
# reduced-motion setting, and the single instance.
list(APPEND CRATEWISE_CORE_SOURCES
  Platform/AppcastFeed.h Platform/AppcastFeed.cpp
  Platform/BundleInfo.h Platform/BundleInfo.cpp
  Platform/ReduceMotionSetting.h Platform/ReduceMotionSetting.cpp
  Platform/SingleInstance.h Platform/SingleInstance.cpp
)
# The feed signature check uses libcrypto, in a module loaded on the first check
# (lib/cratewise next to bin/) so that starting the app does not load OpenSSL.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
cratewise_add_module(cratewise_signature
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SignatureModule.cpp LINK OpenSSL::Crypto)

