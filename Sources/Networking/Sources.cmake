# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Networking/CratewiseError.h
  Networking/CratewiseError.cpp
  Networking/AccountError.h
  Networking/AccountError.cpp
  Networking/ServiceResult.h
  Networking/JobQueue.h
  Networking/NetworkSession.h
  Networking/NetworkSession.cpp
  Networking/PublicAddress.h
  Networking/PublicAddress.cpp
  Networking/HTTPSupport.h
  Networking/HTTPSupport.cpp
  Networking/CratewiseEndpoints.h
  Networking/CratewiseEndpoints.cpp
  Networking/AccountClient.h
  Networking/AccountClient.cpp
  Networking/CratewiseClient.h
  Networking/CratewiseClient.cpp
  Networking/SessionEndMonitor.h
  Networking/SessionEndMonitor.cpp
)
