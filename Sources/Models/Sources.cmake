# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Models/YouTubeSite.h
  Models/YouTubeSite.cpp
  Models/AccountSession.h
  Models/AccountSession.cpp
  Models/JsonDecoder.h
  Models/JsonDecoder.cpp
  Models/ConsoleModels.h
  Models/ConsoleModels.cpp
  Models/AccountModels.h
  Models/AccountModels.cpp
  Models/SummaryModels.h
  Models/SummaryModels.cpp
  Models/Rfc3339.h
  Models/Rfc3339.cpp
  Models/DisplayText.h
  Models/DisplayText.cpp
  Models/ConsoleStateReader.h
  Models/ConsoleStateReader.cpp
)
