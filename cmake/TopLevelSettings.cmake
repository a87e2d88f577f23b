# Settings of a build of this tree on its own. A project that adds the engine with
# add_subdirectory or FetchContent keeps its own build type, flags, warnings and linker.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Debug, Release, RelWithDebInfo or MinSizeRel" FORCE)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc 12 reports impossible std::string copy sizes from inlined library code.
  add_compile_options(-Wno-stringop-overflow -Wno-array-bounds -Wno-restrict)
endif()
# Line tables are enough for sanitizer and debugger backtraces, at a fraction of the build time.
set(cindergrid_flags_RELEASE "-O2 -DNDEBUG")
set(cindergrid_flags_DEBUG "-O0 -g1")
# Defaults only: flags given with -D or edited in the cache stay. project() fills an unset entry
# with the compiler's own defaults, so an entry still holding those was not chosen.
foreach(config RELEASE DEBUG)
  string(STRIP "${CMAKE_CXX_FLAGS_${config}_INIT}" compiler_default)
  if("$CACHE{CMAKE_CXX_FLAGS_${config}}" STREQUAL compiler_default)
    set(CMAKE_CXX_FLAGS_${config} "${cindergrid_flags_${config}}" CACHE STRING
        "Flags used by the CXX compiler during ${config} builds." FORCE)
  endif()
endforeach()

# The binaries name source files relative to the tree (in __FILE__ and debug information), and
# files made in the build folder under "build": the same sources give the same bytes wherever they
# are cloned and built. The build folder's map comes last: gcc takes the last map that matches,
# clang the longest, and the build folder is often inside the tree.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
if(NOT CMAKE_BINARY_DIR STREQUAL CMAKE_SOURCE_DIR)
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()

if(CINDERGRID_WERROR)
  add_compile_options(-Werror)
endif()
if(CINDERGRID_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # A position-dependent executable has no tables to relocate at start-up, which is most of the
  # start-up time of a large instrumented test executable, run once for every test.
  add_link_options(-no-pie)
  # Nearly every game test decodes and reduces the game's art; unoptimised, with the checks,
  # that is most of its time. Optimised code is checked all the same.
  include(${CMAKE_CURRENT_LIST_DIR}/OptimisedSources.cmake)
  set_source_files_properties(${CINDERGRID_OPTIMISED_SOURCES}
                              PROPERTIES COMPILE_OPTIONS -O2 SKIP_PRECOMPILE_HEADERS ON)
  # Fuzz targets built beside the tests steer by the coverage of the code they reach. Counters
  # only: comparison tracing would slow every test down, and the fuzz preset's own tree has it.
  if(CINDERGRID_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize-coverage=inline-8bit-counters,pc-table)
  endif()
endif()

# The test executables are large; lld links them several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld CINDERGRID_HAVE_LLD)
if(CINDERGRID_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
