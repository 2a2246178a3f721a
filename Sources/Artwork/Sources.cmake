# Files of this area: guests' cover art, fetched and decoded within bounds. UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  Artwork/ArtworkLoader.h
  Artwork/ArtworkLoader.cpp
  Artwork/ArtworkExchange.h
  Artwork/ArtworkExchange.cpp
)
# CORE: the checks and the decoding, which the profile's photos share.
list(APPEND CRATEWISE_CORE_SOURCES
  Artwork/ArtworkImage.h
  Artwork/ArtworkImage.cpp
)
