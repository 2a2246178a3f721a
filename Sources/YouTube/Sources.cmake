# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  YouTube/YouTubeSite.h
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
add_library(cratewise_webengine MODULE ${CMAKE_CURRENT_LIST_DIR}/WebEngineModule.cpp)
target_include_directories(cratewise_webengine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(cratewise_webengine PRIVATE Qt6::WebEngineWidgets)
set_target_properties(cratewise_webengine PROPERTIES
  PREFIX "" AUTOMOC OFF CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/cratewise)
include(GNUInstallDirs)
install(TARGETS cratewise_webengine LIBRARY DESTINATION lib/cratewise)
list(APPEND CRATEWISE_CORE_DEPENDS cratewise_webengine)
