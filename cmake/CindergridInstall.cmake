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
endif()
foreach(notice IN LISTS CINDERGRID_NOTICES)
  string(REPLACE "=" ";" notice ${notice})
  list(GET notice 0 package)
  list(GET notice 1 source)
  install(FILES /usr/share/doc/${package}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/${source} COMPONENT Cindergrid)
endforeach()

if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/WebInstall.cmake)
endif()
