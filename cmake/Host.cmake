# The platform layer's host files. Each host compiles its own folder and the shared folders it
# takes part in; the layer's glob finds them all, and every other host's files are dropped here.
#   linux:   platform/linux/,   platform/desktop/, platform/posix/
#   windows: platform/windows/, platform/desktop/
#   web:     platform/web/,     platform/posix/  (Emscripten's file system is POSIX)
if(EMSCRIPTEN)
  set(CINDERGRID_HOST web)
  set(host_folders web posix)
elseif(WIN32)
  set(CINDERGRID_HOST windows)
  set(host_folders windows desktop)
else()
  set(CINDERGRID_HOST linux)
  set(host_folders linux desktop posix)
endif()
set(all_host_folders linux windows web desktop posix)
list(REMOVE_ITEM all_host_folders ${host_folders})
get_target_property(platform_sources cindergrid_platform SOURCES)
foreach(folder IN LISTS all_host_folders)
  list(FILTER platform_sources EXCLUDE REGEX "/platform/${folder}/")
endforeach()
set_property(TARGET cindergrid_platform PROPERTY SOURCES ${platform_sources})
if(CINDERGRID_HOST STREQUAL "windows")
  # The known folders (the roaming application data), and HTTP. The memory figure comes from
  # kernel32 (PSAPI_VERSION 2 in WindowsHost.cpp), so psapi is not linked.
  target_link_libraries(cindergrid_platform PRIVATE shell32 ole32 winhttp)
endif()
# <windows.h> defines macros (min, max, DIFFERENCE, ...) that would meet the engine's names in the
# sources batched with a file that includes it: the Windows host's files are compiled alone, and
# without the shared precompiled header, ahead of which they set the macros <windows.h> reads.
file(GLOB windows_host_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/windows/*.cpp)
set_source_files_properties(${windows_host_sources} TARGET_DIRECTORY cindergrid_platform
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
