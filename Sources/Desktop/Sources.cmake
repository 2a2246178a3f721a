# Files of this area: what ties the windows to the desktop (placement, sheets,
# the tray and its panel). UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  Desktop/DesktopIntegration.h Desktop/DesktopIntegration.cpp
  Desktop/WindowPlacement.h
  Desktop/WindowPlacement.cpp
  Desktop/WindowEdge.h
  Desktop/WindowEdge.cpp
  Desktop/WindowTeardown.h
  Desktop/WindowTeardown.cpp
)
