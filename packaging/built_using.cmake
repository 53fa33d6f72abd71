# SPDX-License-Identifier: MIT
# Names the Debian source packages whose static libraries a program's link
# took code from, for the package's Built-Using field:
#   cmake -DMAP=veltrim.map -DBUILD_DIR=... -DOUT=built_using.txt -P built_using.cmake
# MAP is the linker's map of the program.  Every archive outside BUILD_DIR
# (the project's own libraries) that gave it a member is looked up with dpkg-query (which package
# holds the file, then that package's source and version); OUT gets one
# line, "glibc (= 2.36-9), gcc-12 (= 12.2.0-14)", or nothing where the
# link took no archive or dpkg-query is not there.
find_program(DPKG_QUERY dpkg-query)
get_filename_component(BUILD_DIR "${BUILD_DIR}" REALPATH)
file(STRINGS ${MAP} members REGEX "^/[^ ]*\\.a\\(")
set(archives "")
foreach(line IN LISTS members)
  string(REGEX REPLACE "\\(.*" "" archive "${line}")
  get_filename_component(archive "${archive}" REALPATH)
  string(FIND "${archive}" "${BUILD_DIR}/" in_build)
  if(NOT in_build EQUAL 0)
    list(APPEND archives "${archive}")
  endif()
endforeach()
list(REMOVE_DUPLICATES archives)

set(sources "")
foreach(archive IN LISTS archives)
  if(NOT DPKG_QUERY)
    break()
  endif()
  # dpkg knows a file by the path its package installed, which a merged
  # /usr may reach under /lib too.
  set(package "")
  foreach(path "${archive}" "/usr${archive}")
    execute_process(COMMAND ${DPKG_QUERY} -S "${path}" OUTPUT_VARIABLE found
                    RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed)
      string(REGEX REPLACE ":.*" "" package "${found}")
      break()
    endif()
  endforeach()
  if(package STREQUAL "")
    message(FATAL_ERROR "No Debian package holds ${archive}, which the static link used")
  endif()
  execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})" ${package}
                  OUTPUT_VARIABLE source RESULT_VARIABLE failed)
  if(failed OR source STREQUAL "")
    message(FATAL_ERROR "dpkg-query cannot name the source of ${package}")
  endif()
  list(APPEND sources "${source}")
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
string(REPLACE ";" ", " sources "${sources}")
file(WRITE ${OUT} "${sources}\n")
