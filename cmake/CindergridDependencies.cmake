# What the engine's libraries link, by the packages' own CMake targets. The installed package's
# config finds the same list with find_dependency.
set(CINDERGRID_DEPENDENCIES
  "SDL2 CONFIG" "SDL2_mixer CONFIG" "Freetype" "PNG" "pugixml"
  "nlohmann_json 3.10" "double-conversion CONFIG" "Threads")
# The game-centre facade's leaderboard client speaks HTTP through the platform layer: libcurl on
# Linux, WinHTTP (part of Windows) on Windows, the page's fetch in a browser.
set(CINDERGRID_LEADERBOARD ON)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT EMSCRIPTEN)
  list(APPEND CINDERGRID_DEPENDENCIES "CURL")
  set(CINDERGRID_PC_LEADERBOARD " libcurl")
else()
  set(CINDERGRID_PC_LEADERBOARD "")
endif()
set(NUMBROOK_LEADERBOARD_URL "" CACHE STRING
    "The leaderboard server the game calls when NUMBROOK_LEADERBOARD_URL is not set at run time (empty: none)")
foreach(dependency IN LISTS CINDERGRID_DEPENDENCIES)
  separate_arguments(arguments UNIX_COMMAND "${dependency}")
  find_package(${arguments} REQUIRED)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/CindergridSdlTargets.cmake)
