# The build for 64-bit Windows: MinGW-w64 (cmake/toolchains/mingw-w64-x86_64.cmake), with the
# libraries built for it in a prefix given in CMAKE_FIND_ROOT_PATH (scripts/windows/build.sh does
# both). Build-time tools run on the build machine: the embedded-resource table comes from a host
# build of tools/embed (CINDERGRID_EMBED_TOOL), and the game's content from a host build's content
# generator, whose output a Linux build folder lends. Tests run under Wine.
#
# Included from the top level before any target is made.

# The program is one .exe: the C and C++ runtimes and the libraries are linked in, and no DLL
# travels beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# No link time in the .exe's header: the same sources give the same bytes, and the same zip.
add_link_options(-Wl,--no-insert-timestamp)
# Windows calls are the wide ones; the program's own entry is main(), without SDL's renaming.
# (The sources take pi from <numbers>: nothing needs MinGW's M_PI, which strict C++ hides.)
add_compile_definitions(UNICODE _UNICODE SDL_MAIN_HANDLED)
# gcc 12 reports impossible reads in its own inlined wide-string copies.
add_compile_options(-Wno-stringop-overread)

list(GET CMAKE_FIND_ROOT_PATH 0 CINDERGRID_WINDOWS_PREFIX)
if(NOT EXISTS "${CINDERGRID_WINDOWS_PREFIX}/lib/pkgconfig")
  message(FATAL_ERROR "The Windows build needs the libraries' prefix first in "
                      "CMAKE_FIND_ROOT_PATH (bash scripts/windows/deps.sh prints it); found "
                      "'${CINDERGRID_WINDOWS_PREFIX}'")
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${CINDERGRID_WINDOWS_PREFIX}/lib/pkgconfig)
