# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Audio/AudioCache.h Audio/AudioCache.cpp
  Audio/AudioDownloadCoordinator.h Audio/AudioDownloadCoordinator.cpp
  Audio/AudioDownloadProgress.h Audio/AudioDownloadProgress.cpp
  Audio/AudioEngineError.h Audio/AudioEngineError.cpp
  Audio/AudioEngineInstallation.h Audio/AudioEngineInstallation.cpp
  Audio/AudioEngineModels.h
  Audio/AudioNaming.h Audio/AudioNaming.cpp
  Audio/AudioResult.h
  Audio/AudioToolRun.h Audio/AudioToolRun.cpp
  Audio/BackgroundProcess.h Audio/BackgroundProcess.cpp
  Audio/DownloadsCopy.h Audio/DownloadsCopy.cpp
  Audio/MediaProbe.h Audio/MediaProbe.cpp
  Audio/ToolCookieFile.h Audio/ToolCookieFile.cpp
  Audio/ToolOutput.h Audio/ToolOutput.cpp
  Audio/ToolProgressReader.h Audio/ToolProgressReader.cpp
  Audio/YouTubeAudioEngine.h Audio/YouTubeAudioEngine.cpp
  Audio/YtDlpVersion.h Audio/YtDlpVersion.cpp
)

# The MP3 probe decodes with FFmpeg's libraries, in a module loaded on first
# use (lib/cratewise next to bin/) so that starting the app does not load them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CRATEWISE_LIBAV REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil libswresample)
# The preview player's decoder lives in the same module; both open files
# through MediaFileInput.
cratewise_add_module(cratewise_avprobe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaFileInput.h ${CMAKE_CURRENT_LIST_DIR}/MediaFileInput.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MediaProbeModule.cpp ${CMAKE_CURRENT_LIST_DIR}/AudioDecoderModule.cpp
  LINK PkgConfig::CRATEWISE_LIBAV)

# The download tools, linked into the resources folder of the build tree and
# of an install: the newest yt-dlp on the system, the system's FFmpeg, and
# Deno from the npm registry (installed by scripts/setup).
find_program(CRATEWISE_YT_DLP NAMES yt-dlp DOC "yt-dlp linked into the resources folder")
find_program(CRATEWISE_FFMPEG NAMES ffmpeg DOC "FFmpeg linked into the resources folder")
set(CRATEWISE_DENO "${CMAKE_SOURCE_DIR}/third_party/node_modules/@deno/linux-x64-glibc/deno"
    CACHE FILEPATH "Deno linked into the resources folder")
file(MAKE_DIRECTORY ${CRATEWISE_RESOURCES_DIR})
include(GNUInstallDirs)
set(cratewise_install_resources "${CMAKE_INSTALL_FULL_DATADIR}/cratewise")
foreach(tool IN ITEMS "yt-dlp=${CRATEWISE_YT_DLP}" "ffmpeg-x86_64=${CRATEWISE_FFMPEG}")
  string(REPLACE "=" ";" tool "${tool}")
  list(GET tool 0 tool_name)
  list(GET tool 1 tool_path)
  if(NOT tool_path OR NOT EXISTS "${tool_path}")
    message(WARNING "${tool_name} not found; audio downloads need it (scripts/setup installs it)")
    continue()
  endif()
  file(CREATE_LINK "${tool_path}" "${CRATEWISE_RESOURCES_DIR}/${tool_name}" SYMBOLIC)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${cratewise_install_resources}\")
    file(CREATE_LINK \"${tool_path}\" \"\$ENV{DESTDIR}${cratewise_install_resources}/${tool_name}\" SYMBOLIC)")
endforeach()
if(EXISTS "${CRATEWISE_DENO}")
  file(CREATE_LINK "${CRATEWISE_DENO}" "${CRATEWISE_RESOURCES_DIR}/deno-x86_64" SYMBOLIC)
  # An install must not lean on the source tree: Deno is copied there.
  install(PROGRAMS "${CRATEWISE_DENO}" DESTINATION ${CMAKE_INSTALL_DATADIR}/cratewise RENAME deno-x86_64)
else()
  message(WARNING "Deno not found at ${CRATEWISE_DENO}; audio downloads need it (scripts/setup installs it)")
endif()

# The preview player: decoding through the module above, sound through Qt
# Multimedia (QAudioSink), levels from the PCM it plays.
list(APPEND CRATEWISE_CORE_SOURCES
  Audio/AudioDecoder.h Audio/AudioDecoder.cpp
  Audio/AudioOutput.h Audio/AudioOutput.cpp
  Audio/AudioSinkModule.h
  Audio/PreviewMeter.h Audio/PreviewMeter.cpp
  Audio/PreviewPlayer.h Audio/PreviewPlayer.cpp
  Audio/AudioPreview.h Audio/AudioPreview.cpp
)
list(APPEND CRATEWISE_CORE_LIBS Qt6::Gui)  # QDesktopServices opens watch pages

# Qt Multimedia, and the sound server's and codecs' libraries under it, live in a
# module loaded when a preview first opens the device (lib/cratewise next to
# bin/), so starting the app maps none of them. The module shares only the
# abstract interface of AudioSinkModule.h with the app.
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
cratewise_add_module(cratewise_audiosink
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioSinkModule.cpp LINK Qt6::Multimedia)
list(APPEND CRATEWISE_UI_SOURCES
  Audio/AudioDownloadProgressView.h Audio/AudioDownloadProgressView.cpp
  Audio/CWAudioScrubber.h Audio/CWAudioScrubber.cpp
  Audio/AudioPlayerInspector.h Audio/AudioPlayerInspector.cpp
)
