# cmake -DSOURCE_DIR=<tree> -DLIST=<header list> -DOUTPUT_DIR=<include>/cindergrid -P StageHeaders.cmake
# Copies each header to OUTPUT_DIR with its includes of the layers ("engine/...", "platform/...",
# "assets/...", "services/...") made "cindergrid/<layer>/...", writes the umbrella header, and
# removes copies whose source is gone. Files that would not change are left alone, so that
# nothing including them is rebuilt.
cmake_minimum_required(VERSION 3.21)
include(${LIST})

function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

foreach(header IN LISTS HEADERS)
  file(READ ${SOURCE_DIR}/${header} text)
  string(REGEX REPLACE "(#[ \t]*include[ \t]*[\"<])(engine|platform|assets|services)/"
         "\\1cindergrid/\\2/" text "${text}")
  write_if_changed(${OUTPUT_DIR}/${header} "${text}")
endforeach()

set(text "#pragma once\n// The whole engine: #include <cindergrid/Cindergrid.hpp>\n")
foreach(header IN LISTS UMBRELLA)
  string(APPEND text "#include \"cindergrid/${header}\"\n")
endforeach()
write_if_changed(${OUTPUT_DIR}/Cindergrid.hpp "${text}")

file(GLOB_RECURSE present RELATIVE ${OUTPUT_DIR} ${OUTPUT_DIR}/*)
list(REMOVE_ITEM present ${HEADERS} Cindergrid.hpp)
foreach(stale IN LISTS present)
  file(REMOVE ${OUTPUT_DIR}/${stale})
endforeach()
