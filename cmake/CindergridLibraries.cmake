# The engine's four static libraries (one per layer), the umbrella target, and its public headers
# as <cindergrid/<layer>/...>.
include(GNUInstallDirs)

# The standard headers and the JSON library are parsed once per target, not once per file.
set(CINDERGRID_UNITY_BATCH 8 CACHE STRING "Sources per unity batch (0: all of a target in one)")
set(CINDERGRID_PCH <string> <vector> <memory> <functional> <map> <unordered_map> <algorithm>
    <nlohmann/json.hpp>)

# A precompiled header costs as much as a few source files, so the layers share one. A header
# is only valid with the macros it was made with: the platform layer, which takes SDL's defines,
# makes its own, and every other layer reuses one made with the global flags alone.
set(CINDERGRID_PCH_SOURCE ${PROJECT_BINARY_DIR}/generated/cindergrid_pch.cpp)
if(NOT EXISTS ${CINDERGRID_PCH_SOURCE})
  file(WRITE ${CINDERGRID_PCH_SOURCE} "// The shared precompiled header is made beside this empty file.\n")
endif()
add_library(cindergrid_pch OBJECT ${CINDERGRID_PCH_SOURCE})
target_compile_features(cindergrid_pch PRIVATE cxx_std_20)
target_link_libraries(cindergrid_pch PRIVATE nlohmann_json::nlohmann_json)
set_target_properties(cindergrid_pch PROPERTIES CXX_EXTENSIONS OFF)
target_precompile_headers(cindergrid_pch PRIVATE ${CINDERGRID_PCH})

# Loading the precompiled header costs about as much as compiling a small source, so the layers
# and the tests are compiled in batches of sources (a unity build): a fresh build on two cores
# takes far less time. So file-local names (in an unnamed namespace, or static) must differ
# between the sources of one library or test executable.
function(cindergrid_unity target)
  if(CINDERGRID_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CINDERGRID_UNITY_BATCH})
  endif()
endfunction()

function(cindergrid_use_pch target)
  if(target STREQUAL "cindergrid_platform")
    target_precompile_headers(${target} PRIVATE ${CINDERGRID_PCH})
  else()
    target_precompile_headers(${target} REUSE_FROM cindergrid_pch)
  endif()
endfunction()

# The tree's own programs (the game, the tests, the benchmarks, the fuzz targets) include the
# layers by their source paths ("engine/Scene.hpp"); a project that adds the engine sees only
# <cindergrid/...>, so that its own engine/ or platform/ folder never meets ours.
if(NUMBROOK_GAME OR CINDERGRID_TESTS OR CINDERGRID_BENCH OR CINDERGRID_FUZZ)
  set(CINDERGRID_SOURCE_PATHS PUBLIC)
else()
  set(CINDERGRID_SOURCE_PATHS PRIVATE)
endif()
set(CINDERGRID_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

# One static library per layer, made of every .cpp below its folder.
function(cindergrid_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS L_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  add_library(${name} STATIC ${srcs})
  cindergrid_use_pch(${name})
  cindergrid_unity(${name})
  if(MINGW)
    # A batch of sources, or a whole layer in one (CINDERGRID_UNITY_BATCH=0), passes the 32,767
    # sections a plain COFF object may hold.
    target_compile_options(${name} PRIVATE -Wa,-mbig-obj)
  endif()
  target_compile_features(${name} PUBLIC cxx_std_20)
  set_target_properties(${name} PROPERTIES CXX_EXTENSIONS OFF)
  target_include_directories(${name}
    ${CINDERGRID_SOURCE_PATHS} $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    PUBLIC $<BUILD_INTERFACE:${CINDERGRID_INCLUDE_DIR}>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
endfunction()

cindergrid_layer(cindergrid_platform DIRS platform
  DEPS nlohmann_json::nlohmann_json Threads::Threads
  PRIVATE_DEPS SDL2::SDL2 SDL2_mixer::SDL2_mixer Freetype::Freetype
               PNG::PNG pugixml::pugixml double-conversion::double-conversion)
cindergrid_layer(cindergrid_assets DIRS assets DEPS cindergrid_platform)
cindergrid_layer(cindergrid_services DIRS services DEPS cindergrid_platform)
if(TARGET CURL::libcurl)
  target_link_libraries(cindergrid_platform PRIVATE CURL::libcurl)
endif()
if(CINDERGRID_LEADERBOARD)
  target_compile_definitions(cindergrid_services PUBLIC CINDERGRID_LEADERBOARD=1
    PRIVATE "CINDERGRID_LEADERBOARD_DEFAULT_URL=\"${NUMBROOK_LEADERBOARD_URL}\"")
endif()
cindergrid_layer(cindergrid_engine DIRS engine
  DEPS cindergrid_platform cindergrid_assets cindergrid_services pugixml::pugixml)

set(CINDERGRID_LAYERS platform assets services engine)
foreach(layer IN LISTS CINDERGRID_LAYERS)
  add_library(Cindergrid::${layer} ALIAS cindergrid_${layer})
  set_target_properties(cindergrid_${layer} PROPERTIES EXPORT_NAME ${layer})
endforeach()

# The whole engine in one name.
add_library(cindergrid INTERFACE)
target_link_libraries(cindergrid INTERFACE cindergrid_engine cindergrid_services cindergrid_assets
                      cindergrid_platform)
set_target_properties(cindergrid PROPERTIES EXPORT_NAME Cindergrid)
add_library(Cindergrid::Cindergrid ALIAS cindergrid)

# The public headers, copied to <build>/include/cindergrid/ with their includes of each other
# written as "cindergrid/<layer>/...", plus the umbrella <cindergrid/Cindergrid.hpp>. The same
# folder is installed. The umbrella takes every header of the engine, the asset library and the
# services, and of the platform its umbrella and the headless backend (the SDL-facing headers
# need SDL's own on the include path).
set(headers)
foreach(layer IN LISTS CINDERGRID_LAYERS)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${layer}/*.hpp)
  list(APPEND headers ${found})
endforeach()
list(SORT headers)
set(umbrella ${headers})
list(FILTER umbrella EXCLUDE REGEX "^platform/")
list(APPEND umbrella platform/Platform.hpp platform/backend/HeadlessBackend.hpp)

set(header_list ${PROJECT_BINARY_DIR}/generated/cindergrid_headers.cmake)
file(CONFIGURE OUTPUT ${header_list}
     CONTENT "set(HEADERS \"${headers}\")\nset(UMBRELLA \"${umbrella}\")\n" @ONLY)
set(staged ${CINDERGRID_INCLUDE_DIR}/cindergrid/Cindergrid.hpp)
set(sources)
foreach(h IN LISTS headers)
  list(APPEND staged ${CINDERGRID_INCLUDE_DIR}/cindergrid/${h})
  list(APPEND sources ${PROJECT_SOURCE_DIR}/${h})
endforeach()
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/generated/cindergrid_headers.stamp
  BYPRODUCTS ${staged}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLIST=${header_list}
          -DOUTPUT_DIR=${CINDERGRID_INCLUDE_DIR}/cindergrid
          -P ${CMAKE_CURRENT_LIST_DIR}/StageHeaders.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/generated/cindergrid_headers.stamp
  DEPENDS ${sources} ${header_list} ${CMAKE_CURRENT_LIST_DIR}/StageHeaders.cmake
  COMMENT "Staging the engine's public headers"
  VERBATIM)
add_custom_target(cindergrid_headers ALL
                  DEPENDS ${PROJECT_BINARY_DIR}/generated/cindergrid_headers.stamp)
# A user's sources compile after the headers are in place.
foreach(layer IN LISTS CINDERGRID_LAYERS)
  add_dependencies(cindergrid_${layer} cindergrid_headers)
endforeach()
