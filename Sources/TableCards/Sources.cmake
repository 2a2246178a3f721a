# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  TableCards/GuestLink.h TableCards/GuestLink.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  TableCards/TableCardView.h TableCards/TableCardView.cpp
  TableCards/TableCardGrid.h TableCards/TableCardGrid.cpp
  TableCards/TableCardShareButton.h TableCards/TableCardShareButton.cpp
  TableCards/TableCardPrinting.h TableCards/TableCardPrinting.cpp
  TableCards/TableCardSharing.h TableCards/TableCardSharing.cpp
  TableCards/TagURLListView.h TableCards/TagURLListView.cpp
  TableCards/TableCardsView.h TableCards/TableCardsView.cpp
)
