# Symbol names the views ask for, each with the bootstrap-icons file drawn for it.
# The build copies each file into <resources>/icons/<symbol>.svg, which is all
# CWIcon looks at; a symbol missing here has no file and fails the icon tests.
set(cratewise_symbol_icons
  "arrow.clockwise=arrow-clockwise"
  "arrow.down=arrow-down"
  "arrow.down.circle=arrow-down-circle"
  "arrow.down.to.line=arrow-bar-down"
  "calendar=calendar"
  "camera.fill=camera-fill"
  "chart.bar.xaxis=bar-chart-line"
  "checkmark=check-lg"
  "checkmark.circle.fill=check-circle-fill"
  "chevron.backward=chevron-left"
  "chevron.left=chevron-left"
  "chevron.right=chevron-right"
  "chevron.up.chevron.down=chevron-expand"
  "circle=circle"
  "exclamationmark.circle=exclamation-circle"
  "exclamationmark.triangle=exclamation-triangle"
  "folder=folder"
  "fork.knife=fork-knife"
  "gobackward.15=arrow-counterclockwise"
  "goforward.15=arrow-clockwise"
  "headphones=headphones"
  "line.3.horizontal=list"
  "lock.open.fill=unlock-fill"
  "macbook=laptop"
  "magnifyingglass=search"
  "minus.circle=dash-circle"
  "music.note=music-note"
  "music.note.house=vinyl"
  "music.note.list=music-note-list"
  "music.quarternote.3=music-note-beamed"
  "pause.fill=pause-fill"
  "person.2=people"
  "person.crop.circle.fill=person-circle"
  "photo=image"
  "photo.badge.plus=images"
  "photo.fill=image-fill"
  "pin.fill=pin-fill"
  "play.fill=play-fill"
  "play.rectangle=play-btn"
  "qrcode=qr-code"
  "rectangle.grid.2x2=grid"
  "safari=compass"
  "sparkles=stars"
  "speaker.wave.2.fill=volume-up-fill"
  "square.and.arrow.up=box-arrow-up"
  "square.grid.2x2=grid-fill"
  "stop.circle=stop-circle"
  "waveform=soundwave"
  "wifi=wifi"
  "wifi.exclamationmark=wifi-off"
  "wifi.slash=wifi-off"
  "xmark=x-lg"
)

include(GNUInstallDirs)
set(cratewise_icon_package ${CMAKE_SOURCE_DIR}/third_party/node_modules/bootstrap-icons)
if(NOT EXISTS ${cratewise_icon_package}/icons)
  message(FATAL_ERROR "The icon package is not installed (${cratewise_icon_package}): run scripts/setup")
endif()

set(cratewise_icon_outputs)
foreach(pair IN LISTS cratewise_symbol_icons)
  string(REPLACE "=" ";" pair_parts "${pair}")
  list(GET pair_parts 0 symbol)
  list(GET pair_parts 1 icon_file)
  set(source ${cratewise_icon_package}/icons/${icon_file}.svg)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "Icon '${icon_file}' for symbol '${symbol}' is not in the icon package")
  endif()
  set(output ${CRATEWISE_RESOURCES_DIR}/icons/${symbol}.svg)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND cratewise_icon_outputs ${output})
  install(FILES ${source} DESTINATION ${CMAKE_INSTALL_DATADIR}/cratewise/icons RENAME ${symbol}.svg)
endforeach()

# The package's licence travels with the copied icons.
set(output ${CRATEWISE_RESOURCES_DIR}/icons/LICENSE.bootstrap-icons)
add_custom_command(OUTPUT ${output}
  COMMAND ${CMAKE_COMMAND} -E copy ${cratewise_icon_package}/LICENSE ${output}
  DEPENDS ${cratewise_icon_package}/LICENSE VERBATIM)
list(APPEND cratewise_icon_outputs ${output})
install(FILES ${cratewise_icon_package}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/cratewise/icons
        RENAME LICENSE.bootstrap-icons)

# Listed among the widget library's sources so that building it (or anything
# linking it) lays out the icons first.
list(APPEND CRATEWISE_UI_SOURCES ${cratewise_icon_outputs})
