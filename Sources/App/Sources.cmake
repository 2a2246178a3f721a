# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  App/AppPlaceholderWindow.h App/AppPlaceholderWindow.cpp
)
