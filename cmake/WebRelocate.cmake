# Run by `cmake --install` of the web build (WebInstall.cmake): the copied libraries' package
# files name the web dependency prefix outright; they are made to name their own place instead.
set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE package_files "${installed}/lib/cmake/*.cmake" "${installed}/lib/libpng/*.cmake")
file(GLOB pc_files "${installed}/lib/pkgconfig/*.pc")
foreach(file IN LISTS package_files pc_files)
  file(READ "${file}" text)
  string(FIND "${text}" "${CINDERGRID_WEB_PREFIX}" at)
  if(at LESS 0)
    continue()
  endif()
  if(file MATCHES "\\.pc$")
    # pkg-config's own variable: the folder of the .pc file, lib/pkgconfig.
    string(REPLACE "${CINDERGRID_WEB_PREFIX}" "\${pcfiledir}/../.." text "${text}")
  else()
    # CMake's exported package files set _IMPORT_PREFIX from their own place.
    if(NOT text MATCHES "_IMPORT_PREFIX")
      message(FATAL_ERROR "${file} names ${CINDERGRID_WEB_PREFIX} and cannot be moved")
    endif()
    string(REPLACE "${CINDERGRID_WEB_PREFIX}" "\${_IMPORT_PREFIX}" text "${text}")
  endif()
  file(WRITE "${file}" "${text}")
endforeach()
