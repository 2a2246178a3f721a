# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Platform/CookieStore.h
  Platform/CookieStore.cpp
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
