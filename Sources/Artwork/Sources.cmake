# Files of this area: guests' cover art, fetched and decoded within bounds. UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  Artwork/ArtworkLoader.h
  Artwork/ArtworkLoader.cpp
  Artwork/ArtworkExchange.h
  Artwork/ArtworkExchange.cpp
  Artwork/ArtworkImage.h
  Artwork/ArtworkImage.cpp
)
