# `cmake --install` of the engine built for the web (emcmake): besides what CindergridInstall.cmake
# installs, the libraries the engine needs built for WebAssembly, copied from the web dependency
# prefix (scripts/web/deps.sh) with the JSON library's headers, so that the prefix is all a
# user's own emcmake build needs; the link options of a program on Cindergrid::Cindergrid, with
# the page's JavaScript libraries; and cindergrid_add_web_site with the page and the site script.
# A user configures with
#   emcmake cmake -S . -B build-web -DCMAKE_FIND_ROOT_PATH=<prefix>
# (the web toolchain looks for packages only below its root paths).

# The libraries' own package files name some of their archives by absolute path: those paths are
# made relative to the installed files' place, so the prefix may move.
install(DIRECTORY ${CINDERGRID_WEB_PREFIX}/include ${CINDERGRID_WEB_PREFIX}/lib
        DESTINATION . COMPONENT Cindergrid USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${CINDERGRID_WEB_PREFIX}/share/licenses
        DESTINATION ${CMAKE_INSTALL_DATADIR} COMPONENT Cindergrid)
install(DIRECTORY /usr/include/nlohmann DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Cindergrid)
install(DIRECTORY /usr/share/cmake/nlohmann_json DESTINATION ${CMAKE_INSTALL_DATADIR}/cmake
        COMPONENT Cindergrid)
install(CODE "set(CINDERGRID_WEB_PREFIX \"${CINDERGRID_WEB_PREFIX}\")
              include(\"${CMAKE_CURRENT_LIST_DIR}/WebRelocate.cmake\")" COMPONENT Cindergrid)

set(CINDERGRID_WEB_FILES_DIR ${CMAKE_INSTALL_DATADIR}/cindergrid/web)
# The options go with the installed target only: the tree's own programs take theirs from
# cindergrid_web_program.
cindergrid_web_link_options(options "$<INSTALL_PREFIX>/${CMAKE_INSTALL_LIBDIR}"
  "$<INSTALL_PREFIX>/${CINDERGRID_CMAKE_DIR}/library-functions.json"
  "$<INSTALL_PREFIX>/${CINDERGRID_WEB_FILES_DIR}/js")
foreach(option IN LISTS options)
  target_link_options(cindergrid INTERFACE "$<INSTALL_INTERFACE:${option}>")
endforeach()

file(RELATIVE_PATH CINDERGRID_WEB_FILES /${CINDERGRID_CMAKE_DIR} /${CINDERGRID_WEB_FILES_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/WebPackage.cmake.in ${PROJECT_BINARY_DIR}/CindergridWeb.cmake @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/CindergridWeb.cmake ${web_shims}/library-functions.json
              ${CMAKE_CURRENT_LIST_DIR}/CindergridWebPage.cmake
        DESTINATION ${CINDERGRID_CMAKE_DIR} COMPONENT Cindergrid)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/web/site.py
        DESTINATION ${CINDERGRID_WEB_FILES_DIR} COMPONENT Cindergrid)
# site.py's notices module, beside it.
install(FILES ${PROJECT_SOURCE_DIR}/scripts/web/default-icon.svg ${PROJECT_SOURCE_DIR}/scripts/lib/notices.py
        DESTINATION ${CINDERGRID_WEB_FILES_DIR} COMPONENT Cindergrid)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/web/page ${PROJECT_SOURCE_DIR}/platform/web/js
        DESTINATION ${CINDERGRID_WEB_FILES_DIR} COMPONENT Cindergrid)
