# The build for browsers: Emscripten's toolchain (emcmake), with the libraries built for
# WebAssembly in a prefix given first in CMAKE_FIND_ROOT_PATH and PKG_CONFIG_LIBDIR
# (scripts/web/build.sh does both). Only the program and the engine's libraries are built: tests,
# benchmarks and fuzz targets run in the desktop build. Build-time tools run on the build machine: the
# embedded-resource table comes from a host build of tools/embed (CINDERGRID_EMBED_TOOL).
#
# Included from the top level before any target is made; cindergrid_web_program(<target>) gives an
# executable the link settings of a page.

set(CINDERGRID_TESTS OFF)
set(CINDERGRID_BENCH OFF)
set(CINDERGRID_FUZZ OFF)
# emcc links with its own wasm-ld.
set(CINDERGRID_HAVE_LLD OFF CACHE INTERNAL "")

# Without it a throw aborts; the engine reports its errors by throwing text.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Everything is downloaded before the first frame: size over speed. The last -O given wins, and
# at the link it also sets how hard wasm-opt shrinks the module.
add_compile_options($<$<CONFIG:Release>:-Oz>)
add_link_options($<$<CONFIG:Release>:-Oz>)
# Except the pictures' decoding and reduction for the screen, which run on the page's one thread
# while the splash shows: built for speed (the same results; a few KiB more).
include(${CMAKE_CURRENT_LIST_DIR}/OptimisedSources.cmake)
set_source_files_properties(${CINDERGRID_OPTIMISED_SOURCES}
                            PROPERTIES COMPILE_OPTIONS $<$<CONFIG:Release>:-O2> SKIP_PRECOMPILE_HEADERS ON)

list(GET CMAKE_FIND_ROOT_PATH 0 CINDERGRID_WEB_PREFIX)
if(NOT EXISTS "${CINDERGRID_WEB_PREFIX}/lib/pkgconfig")
  message(FATAL_ERROR "The web build needs the libraries' prefix first in CMAKE_FIND_ROOT_PATH "
                      "(bash scripts/web/deps.sh prints it); found '${CINDERGRID_WEB_PREFIX}'")
endif()

# The toolchain searches none of the build machine's folders. Header-only libraries from Debian
# serve as they are, shown through a folder of their own so that no other host header is seen.
set(web_shims ${CMAKE_BINARY_DIR}/web-shims)
file(MAKE_DIRECTORY ${web_shims}/include ${web_shims}/nlohmann_json)
foreach(dir nlohmann stb)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing (Debian's nlohmann-json3-dev and libstb-dev)")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${web_shims}/include/${dir} SYMBOLIC)
endforeach()
file(WRITE ${web_shims}/nlohmann_json/nlohmann_jsonConfig.cmake
  "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
  "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
  "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
  "    INTERFACE_INCLUDE_DIRECTORIES ${web_shims}/include)\n"
  "endif()\n")
configure_file(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake
               ${web_shims}/nlohmann_json/nlohmann_jsonConfigVersion.cmake COPYONLY)
set(nlohmann_json_DIR ${web_shims}/nlohmann_json CACHE PATH "" FORCE)
include_directories(SYSTEM ${web_shims}/include)

# The SDL libraries come from their own CMake packages, which name the static archives by path
# (emcc would read -lSDL2_mixer as a request for its own port). Static linking also needs each
# library's own dependencies (zlib under libpng and FreeType), which only pkg-config's --static
# lists.
file(WRITE ${web_shims}/library-functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
set(ENV{PKG_CONFIG_LIBDIR} ${CINDERGRID_WEB_PREFIX}/lib/pkgconfig)

# The page's own JavaScript (platform/web/js/), which the platform's web files call.
set(CINDERGRID_WEB_JS_LIBRARIES page.js sound.js storage.js http.js)

# The link options every program built here needs: the static libraries below <lib_dir>, the
# file system and IndexedDB, and the JavaScript libraries in <js_dir>. The installed package gives
# the same to a user's program (WebInstall.cmake).
function(cindergrid_web_link_options out lib_dir functions_file js_dir)
  find_package(PkgConfig REQUIRED)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs-only-l --libs-only-other
                          libpng freetype2
                  OUTPUT_VARIABLE static_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(static_libs UNIX_COMMAND "${static_libs}")
  # One word each: CMake drops a repeated option, which would part a second path from its flag.
  list(TRANSFORM CINDERGRID_WEB_JS_LIBRARIES PREPEND "--js-library=${js_dir}/" OUTPUT_VARIABLE js_libraries)
  set(${out}
    -L${lib_dir} ${static_libs}
    # The engine reports its errors by throwing: without it, the first throw aborts, its text lost.
    -fexceptions
    -sALLOW_MEMORY_GROWTH=1
    # Nothing is evaluated from text, so the page runs under a strict content security policy.
    -sDYNAMIC_EXECUTION=0
    # The data packages are laid into the file system before main; the stores live in IndexedDB.
    -sFORCE_FILESYSTEM=1
    -lidbfs.js
    ${js_libraries}
    # SDL built from its sources calls these from its JavaScript. Read from a file: a '$' on the
    # command line does not survive the generators' escaping.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${functions_file}
    PARENT_SCOPE)
endfunction()

# The libraries every program built here links.
function(cindergrid_web_libraries target)
  cindergrid_web_link_options(options ${CINDERGRID_WEB_PREFIX}/lib ${web_shims}/library-functions.json
                              ${PROJECT_SOURCE_DIR}/platform/web/js)
  target_link_options(${target} PRIVATE ${options})
  list(TRANSFORM CINDERGRID_WEB_JS_LIBRARIES PREPEND ${PROJECT_SOURCE_DIR}/platform/web/js/
       OUTPUT_VARIABLE js_libraries)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${js_libraries})
endfunction()

# A program that runs in a page (see platform/web/): the libraries, then the page's settings.
include(${CMAKE_CURRENT_LIST_DIR}/CindergridWebPage.cmake)
function(cindergrid_web_program target)
  cindergrid_web_libraries(${target})
  cindergrid_web_page(${target})
endfunction()

# The store's number texts must be the same bytes as on the desktop: this program, run under node by
# scripts/web/build.sh, writes the float save that the desktop store tests compare with
# tests/golden/storage/floats.json.
function(_cindergrid_web_checks)
  add_executable(web_float_save EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/wasm/float_save_main.cpp)
  target_link_libraries(web_float_save PRIVATE cindergrid_engine)
  target_include_directories(web_float_save PRIVATE ${PROJECT_SOURCE_DIR})
  cindergrid_web_libraries(web_float_save)
  target_link_options(web_float_save PRIVATE -sENVIRONMENT=node)
  # The recorded games replayed by the rules in WebAssembly, as on the desktop and under Wine.
  if(TARGET numbrook_model)
    add_executable(web_replay EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/wasm/replay_main.cpp)
    target_link_libraries(web_replay PRIVATE numbrook_model)
    target_link_options(web_replay PRIVATE -sENVIRONMENT=node
      "SHELL:--embed-file ${PROJECT_SOURCE_DIR}/tests/model/recorded-games.txt@recorded-games.txt")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _cindergrid_web_checks)
