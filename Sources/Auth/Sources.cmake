# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Auth/AccountSession.h
  Auth/AccountSession.cpp
  Auth/AccountStore.h
  Auth/AccountStore.cpp
  Auth/AccountStoreError.h
  Auth/AccountStoreError.cpp
)
