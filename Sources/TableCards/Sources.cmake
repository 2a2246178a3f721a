# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  TableCards/TableCardView.h TableCards/TableCardView.cpp
  TableCards/TableCardsView.h TableCards/TableCardsView.cpp
)
