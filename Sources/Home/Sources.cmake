# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  Home/EventSplitAlarm.h Home/EventSplitAlarm.cpp
  Home/HomeOverlayPlacer.h Home/HomeOverlayPlacer.cpp
  Home/HomeSheets.h Home/HomeSheets.cpp
  Home/HomeView.h Home/HomeView.cpp
)
list(APPEND CRATEWISE_CORE_SOURCES
  Home/DisplayNameLookup.h Home/DisplayNameLookup.cpp
  Home/EventListModel.h Home/EventListModel.cpp
  Home/HomeTrayLink.h Home/HomeTrayLink.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  Home/QRCodeView.h Home/QRCodeView.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  Home/SessionRowView.h Home/SessionRowView.cpp
  Home/SessionRowList.h Home/SessionRowList.cpp
  Home/NewSessionPreviewStage.h Home/NewSessionPreviewStage.cpp
  Home/NewSessionView.h Home/NewSessionView.cpp
  Home/PlacementChoiceRow.h Home/PlacementChoiceRow.cpp
)
