# Files of this area. CORE: no QtWidgets; UI: widgets.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)

list(APPEND CRATEWISE_CORE_SOURCES
  Profile/AvatarEdition.h Profile/AvatarEdition.cpp
  Profile/HumanAvatarCatalog.h Profile/HumanAvatarCatalog.cpp
  Profile/AvatarPreference.h Profile/AvatarPreference.cpp
  Profile/AvatarPreferenceStore.h Profile/AvatarPreferenceStore.cpp
  Profile/AvatarPhotoDecoder.h Profile/AvatarPhotoDecoder.cpp
  Profile/AvatarPhotoStore.h Profile/AvatarPhotoStore.cpp
  Profile/AvatarPhotoCropItem.h
)
list(APPEND CRATEWISE_UI_SOURCES
  Profile/AvatarPainter.h Profile/AvatarPainter.cpp
  Profile/HumanAvatarView.h Profile/HumanAvatarView.cpp
  Profile/AccountAvatarView.h Profile/AccountAvatarView.cpp
  Profile/ProfileOrbButton.h Profile/ProfileOrbButton.cpp
  Profile/ProfilePhotoCropView.h Profile/ProfilePhotoCropView.cpp
  Profile/ProfilePhotoPicker.h Profile/ProfilePhotoPicker.cpp
  Profile/AvatarChoice.h Profile/AvatarChoice.cpp
  Profile/AvatarPortraitCell.h Profile/AvatarPortraitCell.cpp
  Profile/AvatarPhotoRowButton.h Profile/AvatarPhotoRowButton.cpp
  Profile/ProfileAvatarEditorView.h Profile/ProfileAvatarEditorView.cpp
  Profile/ReviewLinksEditor.h Profile/ReviewLinksEditor.cpp
  Profile/ProfileAvatarButton.h Profile/ProfileAvatarButton.cpp
  Profile/ProfileView.h Profile/ProfileView.cpp
)
# The photo store renders and encodes images (QtGui).
list(APPEND CRATEWISE_CORE_LIBS Qt6::Gui)

# HEIC is read with libheif, in a module loaded on first use (lib/cratewise next
# to bin/) so that starting the app does not load libheif and its codecs.
cratewise_add_module(cratewise_heif SOURCES ${CMAKE_CURRENT_LIST_DIR}/HeifDecoderModule.cpp LINK PkgConfig::LIBHEIF)

# The 16 + 16 built-in portraits, drawn at build time from the avatar library in
# third_party/node_modules and compiled into the widgets library under ":/portraits".
find_program(CRATEWISE_NODE node REQUIRED)
find_program(CRATEWISE_RSVG_CONVERT rsvg-convert REQUIRED)
set(cratewise_portrait_modules ${CMAKE_SOURCE_DIR}/third_party/node_modules)
set(cratewise_portrait_package ${cratewise_portrait_modules}/@dicebear/avataaars)
if(NOT EXISTS ${cratewise_portrait_package}/package.json)
  message(FATAL_ERROR "The portrait library is not installed (${cratewise_portrait_package}): run scripts/setup")
endif()

set(cratewise_portrait_dir ${CMAKE_CURRENT_BINARY_DIR}/portraits)
set(cratewise_portrait_script ${CMAKE_CURRENT_LIST_DIR}/portraits/generate.mjs)
set(cratewise_portrait_pngs)
set(cratewise_portrait_qrc "<RCC>\n  <qresource prefix=\"/portraits\">\n")
foreach(prefix IN ITEMS HumanAvatar DJAvatar)
  foreach(number RANGE 1 16)
    set(png ${cratewise_portrait_dir}/${prefix}-${number}.png)
    list(APPEND cratewise_portrait_pngs ${png})
    string(APPEND cratewise_portrait_qrc "    <file alias=\"${prefix}-${number}.png\">${png}</file>\n")
  endforeach()
endforeach()
string(APPEND cratewise_portrait_qrc "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${cratewise_portrait_dir}/portraits.qrc CONTENT "${cratewise_portrait_qrc}" @ONLY)

add_custom_command(OUTPUT ${cratewise_portrait_pngs}
  COMMAND ${CRATEWISE_NODE} ${cratewise_portrait_script} ${cratewise_portrait_modules}
          ${CRATEWISE_RSVG_CONVERT} ${cratewise_portrait_dir} 256
  DEPENDS ${cratewise_portrait_script} ${cratewise_portrait_package}/package.json
          ${cratewise_portrait_modules}/@dicebear/core/package.json
  COMMENT "Drawing the portraits"
  VERBATIM)
add_custom_command(OUTPUT ${cratewise_portrait_dir}/portraits_rc.cpp
  COMMAND Qt6::rcc --name cratewise_portraits --output ${cratewise_portrait_dir}/portraits_rc.cpp
          ${cratewise_portrait_dir}/portraits.qrc
  DEPENDS ${cratewise_portrait_dir}/portraits.qrc ${cratewise_portrait_pngs}
  VERBATIM)
set_source_files_properties(${cratewise_portrait_dir}/portraits_rc.cpp PROPERTIES SKIP_AUTOGEN ON)

# The artwork's licence travels with the application.
set(cratewise_portrait_licence ${CRATEWISE_RESOURCES_DIR}/portraits/LICENSE.avataaars)
add_custom_command(OUTPUT ${cratewise_portrait_licence}
  COMMAND ${CMAKE_COMMAND} -E copy ${cratewise_portrait_package}/LICENSE ${cratewise_portrait_licence}
  DEPENDS ${cratewise_portrait_package}/LICENSE VERBATIM)
include(GNUInstallDirs)
install(FILES ${cratewise_portrait_package}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/cratewise/portraits
        RENAME LICENSE.avataaars)

list(APPEND CRATEWISE_UI_SOURCES ${cratewise_portrait_dir}/portraits_rc.cpp ${cratewise_portrait_licence})
