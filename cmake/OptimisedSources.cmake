# The pictures' decoding and reduction for the screen: most of the time the game takes to load.
# The builds that would otherwise compile them slowly (the sanitizer build) or for size (the web
# build) compile them for speed; the results are the same.
include_guard(DIRECTORY)
set(CINDERGRID_OPTIMISED_SOURCES
    ${PROJECT_SOURCE_DIR}/platform/image/Png.cpp
    ${PROJECT_SOURCE_DIR}/platform/image/Resample.cpp
    ${PROJECT_SOURCE_DIR}/platform/image/TextureLevels.cpp)
