# The platform layer's host files: platform/native/ for a native program, platform/web/ for a
# page in a browser (an Emscripten build). The layer's glob finds both; each build keeps its own.
if(EMSCRIPTEN)
  set(other_host native)
else()
  set(other_host web)
endif()
get_target_property(platform_sources cindergrid_platform SOURCES)
list(FILTER platform_sources EXCLUDE REGEX "/platform/${other_host}/")
set_property(TARGET cindergrid_platform PROPERTY SOURCES ${platform_sources})
