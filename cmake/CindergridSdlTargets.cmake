# A static-only build of the SDL libraries (the Windows and web builds') exports only their -static
# targets; the engine links them by their usual names. Included once SDL2 and SDL2_mixer are
# found, by the tree's build (CindergridDependencies.cmake) and by the installed package's config.
foreach(library SDL2 SDL2_mixer)
  if(NOT TARGET ${library}::${library} AND TARGET ${library}::${library}-static)
    add_library(${library}::${library} INTERFACE IMPORTED)
    set_target_properties(${library}::${library} PROPERTIES
      INTERFACE_LINK_LIBRARIES ${library}::${library}-static)
  endif()
endforeach()
