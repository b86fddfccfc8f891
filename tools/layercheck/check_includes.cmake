# Refuses an include that reaches above a layer: every quoted include of the
# layer's files must resolve to a file in one of the folders the layer may use.
#   cmake -DTABLE=<file> -P check_includes.cmake
# The table sets ROOT (the source tree), LAYER (its name), ALLOWED (folders,
# relative to ROOT) and FILES (the layer's own files). An include is looked up
# beside the including file, then under ROOT/src and ROOT/native, as the
# compiler does; one found nowhere (a system or generated header) is skipped.
cmake_minimum_required(VERSION 3.25)

if(NOT TABLE)
  message(FATAL_ERROR "usage: cmake -DTABLE=<layer table> -P check_includes.cmake")
endif()
include(${TABLE})
get_filename_component(ROOT ${ROOT} REALPATH)

set(refused "")
foreach(file IN LISTS FILES)
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    set(found "")
    foreach(base ${dir} ${ROOT}/src ${ROOT}/native)
      if(EXISTS ${base}/${included})
        set(found ${base}/${included})
        break()
      endif()
    endforeach()
    if(NOT found)
      continue()
    endif()
    get_filename_component(found_dir ${found} DIRECTORY)
    get_filename_component(found_dir ${found_dir} REALPATH)
    file(RELATIVE_PATH folder ${ROOT} ${found_dir})
    if(NOT folder IN_LIST ALLOWED)
      file(RELATIVE_PATH shown ${ROOT} ${file})
      string(APPEND refused "  ${shown} includes ${included} (${folder})\n")
    endif()
  endforeach()
endforeach()

if(refused)
  list(JOIN ALLOWED ", " allowed_text)
  message(FATAL_ERROR "${LAYER} may include only from ${allowed_text}; refused:\n${refused}")
endif()
