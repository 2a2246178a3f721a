# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Platform/CookieStore.h
  Platform/CookieStore.cpp
  Platform/SecretStore.h
  Platform/SecretStore.cpp
)
