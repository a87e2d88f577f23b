# What the engine's libraries link, by the packages' own CMake targets. The installed package's
# config finds the same list with find_dependency.
set(CINDERGRID_DEPENDENCIES
  "SDL2 CONFIG" "SDL2_mixer CONFIG" "Freetype" "PNG" "pugixml"
  "nlohmann_json 3.10" "double-conversion CONFIG" "Threads")
foreach(dependency IN LISTS CINDERGRID_DEPENDENCIES)
  separate_arguments(arguments UNIX_COMMAND "${dependency}")
  find_package(${arguments} REQUIRED)
endforeach()

# A static-only build of the SDL libraries (the web build's) exports only their -static targets.
foreach(library SDL2 SDL2_mixer)
  if(NOT TARGET ${library}::${library} AND TARGET ${library}::${library}-static)
    add_library(${library}::${library} INTERFACE IMPORTED)
    set_target_properties(${library}::${library} PROPERTIES
      INTERFACE_LINK_LIBRARIES ${library}::${library}-static)
  endif()
endforeach()
