# cmake -DSCRIPT=<CindergridCopyAssets.cmake> -DWORK=<scratch folder> -P copy_assets_test.cmake
# Runs the asset copy on a small tree of every kind and checks the copies, the manifest (its
# exact text, and that it parses back to the same ids), the files left out, a second run after a
# file is removed, and two folders that give the same path.
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/assets)
set(more ${WORK}/more)
set(dest ${WORK}/bin)
set(stamp ${WORK}/assets.stamp)

function(make_file path)
  get_filename_component(folder ${path} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${path} "${path}")
endfunction()

function(copy_assets sources result)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCES=${sources}" -DDEST=${dest} -DSTAMP=${stamp}
                  ${ARGN} -P ${SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(copy_output "${out}" PARENT_SCOPE)
endfunction()

# path | kind
set(cases
  "images/hero.png|IMAGE"
  "images/Tiles.PNG|IMAGE"
  "fonts/title.otf|FONT"
  "fonts/body.ttf|FONT"
  "sfx/jump.wav|SOUND"
  "sfx/coin.ogg|SOUND"
  "music/theme.ogg|MUSIC"
  "levels/music/boss.mp3|MUSIC"
  "levels/one.json|TEXT"
  "notes.txt|TEXT"
  "say \"hi\".txt|TEXT"
  "data.bin|TEXT")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 path)
  make_file("${src}/${path}")
endforeach()
make_file(${src}/.hidden)
make_file(${src}/levels/.editor/state)
make_file(${more}/extra/data.txt)
# A file of the program's own beside the copies: never touched.
make_file(${dest}/game.cfg)

copy_assets("${src}|${more}" rc)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the copy failed: ${copy_output}")
endif()

set(expected "[\n")
set(paths)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 path)
  list(APPEND paths "${path}")
endforeach()
list(APPEND paths "extra/data.txt")
list(SORT paths)
set(records)
foreach(path IN LISTS paths)
  set(kind TEXT)
  foreach(c IN LISTS cases)
    string(REPLACE "|" ";" parts "${c}")
    list(GET parts 0 p)
    if(p STREQUAL path)
      list(GET parts 1 kind)
    endif()
  endforeach()
  string(REPLACE "\\" "\\\\" q "${path}")
  string(REPLACE "\"" "\\\"" q "${q}")
  list(APPEND records "  {\"id\": \"${q}\", \"path\": \"${q}\", \"type\": \"${kind}\"}")
  if(NOT EXISTS "${dest}/${path}")
    message(SEND_ERROR "${path} was not copied")
  endif()
endforeach()
list(JOIN records ",\n" body)
set(expected "[\n${body}\n]\n")
file(READ ${dest}/manifest manifest)
if(NOT manifest STREQUAL expected)
  message(SEND_ERROR "the manifest is\n${manifest}\nnot\n${expected}")
endif()

# The JSON reads back to the same ids and paths.
string(JSON count LENGTH "${manifest}")
list(LENGTH paths want)
if(NOT count EQUAL want)
  message(SEND_ERROR "the manifest lists ${count} records, not ${want}")
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON id GET "${manifest}" ${i} id)
  list(GET paths ${i} path)
  if(NOT id STREQUAL path)
  message(SEND_ERROR "record ${i} reads back as \"${id}\", not \"${path}\"")
endif()
endforeach()

# Linux plays every sound kind; the web and Windows builds name each one they cannot, and only those.
string(FIND "${copy_output}" "cannot play" at)
if(NOT at EQUAL -1)
  message(SEND_ERROR "a Linux copy says: ${copy_output}")
endif()
make_file(${src}/sfx/hit.FLAC)
make_file(${src}/sfx/voice.opus)
foreach(platform IN ITEMS web Windows)
  string(TOUPPER ${platform} flag)
  copy_assets("${src}|${more}" rc -D${flag}=ON)
  string(REGEX MATCHALL "Assets: [^\n]*cannot play[^\n]*" lines "${copy_output}")
  set(want_lines
    "Assets: levels/music/boss.mp3: the ${platform} build cannot play .mp3 sounds (only .ogg and .wav); convert it, e.g. to Ogg Vorbis"
    "Assets: sfx/hit.FLAC: the ${platform} build cannot play .flac sounds (only .ogg and .wav); convert it, e.g. to Ogg Vorbis"
    "Assets: sfx/voice.opus: the ${platform} build cannot play .opus sounds (only .ogg and .wav); convert it, e.g. to Ogg Vorbis")
  if(NOT rc EQUAL 0 OR NOT lines STREQUAL want_lines)
    message(SEND_ERROR "a ${platform} copy (status ${rc}) says:\n${copy_output}")
  endif()
endforeach()
file(REMOVE ${src}/sfx/hit.FLAC ${src}/sfx/voice.opus)

if(EXISTS ${dest}/.hidden)
  message(SEND_ERROR "a hidden file was copied")
endif()
if(EXISTS ${dest}/levels/.editor/state)
  message(SEND_ERROR "a file in a hidden folder was copied")
endif()

# A file gone from the folder goes from beside the program; the program's own file stays.
file(REMOVE ${src}/notes.txt)
copy_assets("${src}|${more}" rc)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the second copy failed: ${copy_output}")
endif()
if(EXISTS ${dest}/notes.txt)
  message(SEND_ERROR "a removed asset stayed beside the program")
endif()
if(NOT EXISTS ${dest}/game.cfg)
  message(SEND_ERROR "a file the copy never made was removed")
endif()
file(READ ${dest}/manifest manifest)
string(FIND "${manifest}" "notes.txt" at)
if(NOT at EQUAL -1)
  message(SEND_ERROR "the manifest still lists a removed asset")
endif()

# Two folders giving one path stop the build, naming both.
make_file(${more}/images/hero.png)
copy_assets("${src}|${more}" rc)
if(rc EQUAL 0)
  message(SEND_ERROR "two folders with images/hero.png were accepted")
endif()
string(FIND "${copy_output}" "images/hero.png is both in" at)
if(NOT at GREATER -1)
  message(SEND_ERROR "the clash is reported as: ${copy_output}")
endif()
