# cmake -DCINDERGRID_CMAKE_DIR=<tree>/cmake -DPROJECT=<assets_project> -DWORK=<scratch> -P ...
# Builds a program with cindergrid_add_assets, then changes, adds and removes an asset, each time
# building again: the copy beside the program and the manifest follow every change.
file(REMOVE_RECURSE ${WORK})
set(assets ${WORK}/assets)
set(build ${WORK}/build)
file(WRITE ${assets}/a.txt "one")

function(build_program)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the build failed:\n${out}")
  endif()
endfunction()

function(expect_asset path content listed)
  set(copy ${build}/${path})
  if(content STREQUAL "")
    if(EXISTS ${copy})
      message(SEND_ERROR "${path} is still beside the program")
    endif()
  else()
    file(READ ${copy} got)
    if(NOT got STREQUAL content)
      message(SEND_ERROR "${path} beside the program holds \"${got}\", not \"${content}\"")
    endif()
  endif()
  file(READ ${build}/manifest manifest)
  string(FIND "${manifest}" "\"${path}\"" at)
  if(listed AND at EQUAL -1)
    message(SEND_ERROR "the manifest does not list ${path}:\n${manifest}")
  elseif(NOT listed AND NOT at EQUAL -1)
    message(SEND_ERROR "the manifest still lists ${path}:\n${manifest}")
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT} -B ${build} -G Ninja
                        -DCINDERGRID_CMAKE_DIR=${CINDERGRID_CMAKE_DIR} -DASSETS=${assets}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the configure failed:\n${out}")
endif()
build_program()
expect_asset(a.txt "one" TRUE)

# File times have a granularity; a changed file must look newer than the last copy.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE ${assets}/a.txt "two")
build_program()
expect_asset(a.txt "two" TRUE)

file(WRITE ${assets}/sub/b.txt "three")
build_program()
expect_asset(sub/b.txt "three" TRUE)

file(REMOVE ${assets}/a.txt)
build_program()
expect_asset(a.txt "" FALSE)
expect_asset(sub/b.txt "three" TRUE)
