# `cmake --install` of the engine (component Cindergrid): the four static libraries, the staged
# headers under include/cindergrid/, the CMake package with cindergrid_add_assets, and
# cindergrid.pc. The libraries are static and their dependencies shared, so cindergrid.pc
# requires the dependencies outright: `pkg-config --libs cindergrid` is then all a link needs
# (--static would ask for static archives of every library below SDL's, which Debian does not
# install with the -dev packages).
include(CMakePackageConfigHelpers)

set(CINDERGRID_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Cindergrid)

install(TARGETS cindergrid_platform cindergrid_assets cindergrid_services cindergrid_engine
                cindergrid
        EXPORT CindergridTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Cindergrid)
install(DIRECTORY ${CINDERGRID_INCLUDE_DIR}/cindergrid
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Cindergrid)
install(EXPORT CindergridTargets NAMESPACE Cindergrid::
        DESTINATION ${CINDERGRID_CMAKE_DIR} COMPONENT Cindergrid)

set(CINDERGRID_FIND_DEPENDENCIES "")
foreach(dependency IN LISTS CINDERGRID_DEPENDENCIES)
  string(APPEND CINDERGRID_FIND_DEPENDENCIES "find_dependency(${dependency})\n")
endforeach()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CindergridConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CindergridConfig.cmake
  INSTALL_DESTINATION ${CINDERGRID_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CindergridConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CindergridConfig.cmake
              ${PROJECT_BINARY_DIR}/CindergridConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/CindergridAssets.cmake
              ${CMAKE_CURRENT_LIST_DIR}/CindergridCopyAssets.cmake
              ${CMAKE_CURRENT_LIST_DIR}/CindergridSdlTargets.cmake
        DESTINATION ${CINDERGRID_CMAKE_DIR} COMPONENT Cindergrid)

# The prefix is found from the file's own place, so that `cmake --install --prefix` may move it.
file(RELATIVE_PATH CINDERGRID_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" CINDERGRID_PC_PREFIX "${CINDERGRID_PC_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cindergrid.pc.in ${PROJECT_BINARY_DIR}/cindergrid.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cindergrid.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Cindergrid)

# The engine's own licence, and the notices of what its libraries compile in from this machine's
# Debian packages, in a folder per source package: a program made with it ships them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/LICENSE.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/cindergrid COMPONENT Cindergrid)
set(CINDERGRID_NOTICES nlohmann-json3-dev=nlohmann-json3 libstb-dev=libstb
                       fonts-dejavu-core=fonts-dejavu)
if(EMSCRIPTEN)
  list(APPEND CINDERGRID_NOTICES emscripten=emscripten)
elseif(CINDERGRID_HOST STREQUAL "windows")
  # MinGW-w64's runtime and GCC's C++ library, linked into every program (-static, below).
  list(APPEND CINDERGRID_NOTICES mingw-w64-x86-64-dev=mingw-w64
                                 gcc-mingw-w64-x86-64-posix-runtime=gcc-mingw-w64)
endif()
foreach(notice IN LISTS CINDERGRID_NOTICES)
  string(REPLACE "=" ";" notice ${notice})
  list(GET notice 0 package)
  list(GET notice 1 source)
  install(FILES /usr/share/doc/${package}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/${source} COMPONENT Cindergrid)
endforeach()

# Built for Windows (cmake/Windows.cmake): the prefix is made whole for a game's own MinGW build.
# The libraries the engine was built with are copied in from the libraries' prefix (the test
# framework left out), so a user needs this one prefix, not also the cache folder deps.sh built,
# whose name changes with every rebuild of the libraries. The toolchain file comes too, made to
# search this prefix wherever it is moved. A game linking the engine is one .exe as the game is:
# the C, C++ and thread runtimes linked in.
if(CINDERGRID_HOST STREQUAL "windows" AND CINDERGRID_WINDOWS_PREFIX)
  set(libraries ${CINDERGRID_WINDOWS_PREFIX})
  install(DIRECTORY ${libraries}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          COMPONENT Cindergrid PATTERN gtest EXCLUDE PATTERN gmock EXCLUDE PATTERN stb EXCLUDE)
  install(DIRECTORY ${libraries}/lib/ DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Cindergrid
          REGEX "/(libgtest|libgmock|gtest|gmock)[^/]*$" EXCLUDE PATTERN GTest EXCLUDE)
  install(DIRECTORY ${libraries}/share/licenses ${libraries}/share/cmake
          DESTINATION ${CMAKE_INSTALL_DATADIR} COMPONENT Cindergrid)
  # The libraries' own package files name the libraries' prefix outright: they are made to name
  # their own place instead.
  install(CODE "set(libraries \"${libraries}\")" COMPONENT Cindergrid)
  install(CODE [[
    set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE package_files "${installed}/lib/cmake/*.cmake" "${installed}/lib/libpng/*.cmake")
    file(GLOB pc_files "${installed}/lib/pkgconfig/*.pc")
    foreach(file IN LISTS package_files pc_files)
      file(READ "${file}" text)
      string(FIND "${text}" "${libraries}" at)
      if(at LESS 0)
        continue()
      endif()
      if(file MATCHES "\\.pc$")
        string(REPLACE "${libraries}" "\${pcfiledir}/../.." text "${text}")
      elseif(text MATCHES "_IMPORT_PREFIX")
        string(REPLACE "${libraries}" "\${_IMPORT_PREFIX}" text "${text}")
      else()
        message(FATAL_ERROR "${file} names ${libraries} and cannot be moved")
      endif()
      file(WRITE "${file}" "${text}")
    endforeach()
  ]] COMPONENT Cindergrid)

  file(READ ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-x86_64.cmake toolchain)
  # Its own heading tells how the tree uses it.
  string(REGEX REPLACE "^(#[^\n]*\n)+" "" toolchain "${toolchain}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/toolchains/mingw-w64-x86_64.cmake @ONLY CONTENT
"# Installed with the Cindergrid engine built for Windows: a game's own build takes it as
#   cmake -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/Cindergrid/toolchains/mingw-w64-x86_64.cmake
# and finds the engine and its libraries with find_package in <prefix>, the folder this file
# lies in, wherever that is moved: 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, for std::thread and std::mutex). Programs built with it run under Wine, which CTest
# uses to run tests.
${toolchain}
# The prefix this file is installed in comes first among the roots, and pkg-config reads its
# libraries, not the build machine's.
get_filename_component(cindergrid_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../../..\" ABSOLUTE)
if(NOT cindergrid_prefix IN_LIST CMAKE_FIND_ROOT_PATH)
  list(PREPEND CMAKE_FIND_ROOT_PATH \${cindergrid_prefix})
endif()
set(ENV{PKG_CONFIG_LIBDIR} \${cindergrid_prefix}/lib/pkgconfig)
")
  install(FILES ${PROJECT_BINARY_DIR}/toolchains/mingw-w64-x86_64.cmake
          DESTINATION ${CINDERGRID_CMAKE_DIR}/toolchains COMPONENT Cindergrid)

  # On the platform layer, which every layer brings.
  target_link_options(cindergrid_platform INTERFACE $<INSTALL_INTERFACE:-static>)
endif()

if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/WebInstall.cmake)
endif()
