# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  YouTube/YouTubeVideo.h YouTube/YouTubeVideo.cpp
  YouTube/BrowserNavigationPolicy.h YouTube/BrowserNavigationPolicy.cpp
  YouTube/PageReading.h YouTube/PageReading.cpp
  YouTube/ManualDownloadsStore.h YouTube/ManualDownloadsStore.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  YouTube/WebPageModule.h
  YouTube/WebEngineLoader.h YouTube/WebEngineLoader.cpp
  YouTube/YouTubeBrowserModel.h YouTube/YouTubeBrowserModel.cpp
  YouTube/YouTubeBrowserView.h YouTube/YouTubeBrowserView.cpp
  YouTube/YouTubeBrowserButton.h YouTube/YouTubeBrowserButton.cpp
  YouTube/YouTubeBrowserCommands.h YouTube/YouTubeBrowserCommands.cpp
)

# Qt WebEngine lives in a module loaded when the browser window first opens
# (lib/cratewise next to bin/), so starting the app maps none of it. The module
# shares only the abstract interfaces of WebPageModule.h with the app.
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
cratewise_add_module(cratewise_webengine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WebEngineModule.cpp LINK Qt6::WebEngineWidgets)
