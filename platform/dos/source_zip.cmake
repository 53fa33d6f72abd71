# SPDX-License-Identifier: MIT
# Packs the files git tracks in SOURCE_DIR into the zip OUT (the DOS
# package's SOURCES.ZIP), as they stand in the work tree; never a build
# folder or anything else that lies about.  Run at build time:
#   cmake -DSOURCE_DIR=... -DOUT=... -DLIST=... -DGIT=... -P source_zip.cmake
# LIST is a scratch file for the names.
if(NOT GIT)
  message(FATAL_ERROR "The DOS package packs the files git tracks: git is needed")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files
  OUTPUT_VARIABLE tracked RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  message(FATAL_ERROR "The DOS package packs the files git tracks, and ${SOURCE_DIR} is no git work tree: ${why}")
endif()

string(REPLACE "\n" ";" tracked "${tracked}")
set(names "")
foreach(file IN LISTS tracked)
  if(file MATCHES "^\"")
    message(FATAL_ERROR "The DOS package's sources cannot hold the name ${file}")
  endif()
  # A tracked file deleted in the work tree is left out.
  if(NOT file STREQUAL "" AND EXISTS ${SOURCE_DIR}/${file} AND NOT IS_DIRECTORY ${SOURCE_DIR}/${file})
    string(APPEND names "${file}\n")
  endif()
endforeach()
file(WRITE ${LIST} "${names}")
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip --files-from=${LIST}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not pack ${OUT}")
endif()
