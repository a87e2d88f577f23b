# cindergrid_add_assets(<target> <dir>...)
#
# At build time, before <target> is built, copies every file below each <dir> (relative to the
# calling folder) beside the target's executable, keeping the folders, and writes the manifest
# there: a program's data root is its executable's folder. Each file is listed under its path
# below <dir>, which is also its asset id ("images/hero.png"), with the kind the asset library
# gives it: .png images, .ttf and .otf fonts; .wav, .ogg, .mp3, .flac and .opus sounds, or music
# (streamed) when they lie in a folder named "music"; anything else text. Hidden files are left
# out. Adding, changing or removing a file redoes the copy at the next build, and a file removed
# from <dir> goes from beside the program too. A build for the web says which sounds it cannot
# play (.mp3, .flac and .opus: its sound library reads .ogg and .wav only).
#
# One call per target, with all its folders; two folders must not give the same path. The
# program's folder holds one manifest, so give each program with assets a folder of its own.
# The target's folder is found at build time, which needs policy CMP0112 (CMake 3.19 or later
# in cmake_minimum_required).
function(cindergrid_add_assets target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "cindergrid_add_assets: there is no target \"${target}\"")
  endif()
  if(TARGET ${target}_assets)
    message(FATAL_ERROR "cindergrid_add_assets: ${target} has its assets already; "
                        "name every folder in one call")
  endif()
  if(ARGC LESS 2)
    message(FATAL_ERROR "cindergrid_add_assets: no folder given for ${target}")
  endif()
  set(dirs)
  set(files)
  foreach(dir IN LISTS ARGN)
    get_filename_component(dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${dir})
      message(FATAL_ERROR "cindergrid_add_assets: ${dir} is not a folder")
    endif()
    # CONFIGURE_DEPENDS: a file added or removed re-runs the configure, and so the copy.
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*)
    list(APPEND dirs ${dir})
    list(APPEND files ${found})
  endforeach()
  string(REPLACE ";" "|" dir_arg "${dirs}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/cindergrid_assets/${target}.stamp)
  # Rewritten only when the set of files changes, so that a file removed redoes the copy too.
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/cindergrid_assets/${target}.files)
  file(CONFIGURE OUTPUT ${listing} CONTENT "${files}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DSOURCES=${dir_arg}" "-DDEST=$<TARGET_FILE_DIR:${target}>"
            -DSTAMP=${stamp} -DWEB=$<BOOL:${EMSCRIPTEN}> -DWINDOWS=$<BOOL:${WIN32}>
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CindergridCopyAssets.cmake
    DEPENDS ${files} ${listing} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CindergridCopyAssets.cmake
    COMMENT "Copying the assets of ${target}"
    VERBATIM)
  add_custom_target(${target}_assets DEPENDS ${stamp})
  add_dependencies(${target} ${target}_assets)
endfunction()
