# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  TableCards/GuestLink.h TableCards/GuestLink.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  TableCards/QRCodeRenderer.h
  TableCards/QRCodeRenderer.cpp
  TableCards/TableCardView.h TableCards/TableCardView.cpp
  TableCards/TableCardGrid.h TableCards/TableCardGrid.cpp
  TableCards/TableCardShareButton.h TableCards/TableCardShareButton.cpp
  TableCards/TableCardPrinting.h TableCards/TableCardPrinting.cpp
  TableCards/TableCardSharing.h TableCards/TableCardSharing.cpp
  TableCards/TagURLListView.h TableCards/TagURLListView.cpp
  TableCards/TableCardsView.h TableCards/TableCardsView.cpp
)
# QR codes are made by libqrencode. GLOBAL: tests link the UI library from
# another directory.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET GLOBAL libqrencode)
list(APPEND CRATEWISE_UI_LIBS PkgConfig::QRENCODE)
