# What the engine's libraries link, by the packages' own CMake targets. The installed package's
# config finds the same list with find_dependency.
set(CINDERGRID_DEPENDENCIES
  "SDL2 CONFIG" "SDL2_mixer CONFIG" "Freetype" "PNG" "pugixml"
  "nlohmann_json 3.10" "double-conversion CONFIG" "Threads")
foreach(dependency IN LISTS CINDERGRID_DEPENDENCIES)
  separate_arguments(arguments UNIX_COMMAND "${dependency}")
  find_package(${arguments} REQUIRED)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/CindergridSdlTargets.cmake)
