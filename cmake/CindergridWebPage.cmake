# cindergrid_web_page(<target>): the link settings of a program that runs in a page, beyond those
# every program on the engine takes: the browser's animation frames drive its loop. The tree's
# build (cmake/Web.cmake) and the installed package (cindergrid_add_web_site) both include it.
function(cindergrid_web_page target)
  target_link_options(${target} PRIVATE -sENVIRONMENT=web -sINITIAL_MEMORY=33554432)
  # Debian's Emscripten shrinks the program's JavaScript with Debian's acorn, which node finds
  # only through NODE_PATH.
  if(EXISTS /usr/share/nodejs/acorn AND NOT "$ENV{NODE_PATH}" MATCHES "/usr/share/nodejs")
    set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
                 ${CMAKE_COMMAND} -E env "NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH}")
  endif()
endfunction()
