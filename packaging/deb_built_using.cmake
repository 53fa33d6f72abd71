# SPDX-License-Identifier: MIT
# CPack's post-build step for the Debian package: CPack cannot write a
# Built-Using field, so the package it made is opened, the field that the
# build found (packaging/built_using.cmake) set before the Description,
# and the package closed again with the same files, owned by root.
find_program(DPKG_DEB dpkg-deb)
file(READ ${CPACK_KORVALD_BUILT_USING_FILE} built_using)
string(STRIP "${built_using}" built_using)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$" OR built_using STREQUAL "")
    continue()
  endif()
  if(NOT DPKG_DEB)
    message(FATAL_ERROR "dpkg-deb is needed to give ${package} its Built-Using field")
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "\nBuilt-Using:[^\n]*" "" control "${control}")
  string(REPLACE "\nDescription:" "\nBuilt-Using: ${built_using}\nDescription:" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
