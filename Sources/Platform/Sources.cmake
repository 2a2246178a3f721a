# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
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
  Platform/WindowPlacement.h
  Platform/WindowPlacement.cpp
  Platform/WindowEdge.h
  Platform/WindowEdge.cpp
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
  Platform/WorkerPools.h
  Platform/WorkerPools.cpp
)
