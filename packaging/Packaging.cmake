# Desktop integration files: the launcher entry (which also registers the
# cratewise: link scheme), the AppStream description and the icon. The build tree
# gets the icon in the resources folder too, so a build run in place has it.
include(GNUInstallDirs)

set(CRATEWISE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
configure_file(${CRATEWISE_PACKAGING_DIR}/${CRATEWISE_APP_ID}.svg
               ${CRATEWISE_RESOURCES_DIR}/icons/${CRATEWISE_APP_ID}.svg COPYONLY)

install(FILES ${CRATEWISE_PACKAGING_DIR}/${CRATEWISE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CRATEWISE_PACKAGING_DIR}/${CRATEWISE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CRATEWISE_PACKAGING_DIR}/${CRATEWISE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CRATEWISE_PACKAGING_DIR}/${CRATEWISE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/cratewise/icons)

# The update settings of the bundle: written only when a packager gives both, so
# a plain build has no updater.
set(CRATEWISE_APPCAST_FEED_URL "" CACHE STRING "Update feed address (empty: no updates)")
set(CRATEWISE_APPCAST_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key of the update feed")
if(CRATEWISE_APPCAST_FEED_URL AND CRATEWISE_APPCAST_PUBLIC_KEY)
  file(CONFIGURE OUTPUT ${CRATEWISE_RESOURCES_DIR}/Info.json CONTENT
"{
  \"AppcastFeedURL\": \"@CRATEWISE_APPCAST_FEED_URL@\",
  \"AppcastPublicKey\": \"@CRATEWISE_APPCAST_PUBLIC_KEY@\"
}
" @ONLY)
  install(FILES ${CRATEWISE_RESOURCES_DIR}/Info.json DESTINATION ${CMAKE_INSTALL_DATADIR}/cratewise)
else()
  file(REMOVE ${CRATEWISE_RESOURCES_DIR}/Info.json)
endif()
