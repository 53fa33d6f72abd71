# SPDX-License-Identifier: MIT
# The packages cpack makes from a host build: `cpack -G DEB` in the build
# directory gives korvald-tools_VERSION_ARCH.deb with the three programs,
# their manual pages, and in /usr/share/doc/korvald-tools the copyright,
# the changelog, README.md and NEWS.md.
set(KORVALD_PACKAGE_MAINTAINER "KORVALD tools developers <korvald-tools@example.org>"
  CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME korvald-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KORVALD_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "KORVALD tools developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "tools for the KORVALD packet-radio station program")
set(CPACK_STRIP_FILES ON)
# Directories made by the installation are 0755, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description, below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "veltrim migrates a station's home-BBS list, SYSTEM/KORVALD.HBB, into the
home-call tree file SYSTEM/KORVALD.HCB and then deletes the list; it runs
over a station directory copied from a DOS machine. drvprobe tells a batch
file or a shell script, by its exit code, whether an interrupt vector of a
real-mode memory image leads to a resident driver. hcbtool looks inside a
home-call tree file: it lists, searches, checks and measures it and exports
it as a list, and it rebuilds the file balanced or salvages a damaged one,
replacing it in one step.")

# Debian's own files of the package, in the directory named for it: the
# copyright made from LICENSE; the changelog compressed, as Debian's policy
# asks of it; README.md and NEWS.md compressed where they are larger than
# 4 kB, as the policy asks of documents (their sizes are read at configure
# time, which a change of either file runs again).
set(debian_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
set(debian_files ${CMAKE_BINARY_DIR}/packaging)
set(debian_copyright ${debian_files}/copyright)
add_custom_command(OUTPUT ${debian_copyright}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
          -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${debian_copyright}
          -P ${PROJECT_SOURCE_DIR}/packaging/debian_copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/packaging/debian_copyright.cmake
  COMMENT "Writing the package's copyright from LICENSE")
set(debian_documents ${debian_copyright})
foreach(document packaging/debian/changelog README.md NEWS.md)
  get_filename_component(name ${document} NAME)
  file(SIZE ${PROJECT_SOURCE_DIR}/${document} size)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${document})
  if(NOT name STREQUAL "changelog" AND size LESS_EQUAL 4096)
    install(FILES ${PROJECT_SOURCE_DIR}/${document} DESTINATION ${debian_doc_dir})
    continue()
  endif()
  set(compressed ${debian_files}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_files}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${document} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${document}
    COMMENT "Compressing ${name} for the package")
  list(APPEND debian_documents ${compressed})
endforeach()
add_custom_target(debian_documents ALL DEPENDS ${debian_documents})
install(FILES ${debian_documents} DESTINATION ${debian_doc_dir})

# veltrim is linked statically (platform/posix/converter), so the package
# names the sources of the libraries its link took code from: the linker's
# map of veltrim, read by packaging/built_using.cmake at build time, and
# written into the package by CPack's post-build step.
set(built_using ${debian_files}/built_using.txt)
set(veltrim_map ${debian_files}/veltrim.map)
# The linker writes the map into a folder it does not make: made here, so
# that a build of veltrim alone (the example) links too.
file(MAKE_DIRECTORY ${debian_files})
target_link_options(veltrim PRIVATE -Wl,-Map=${veltrim_map})
add_custom_command(OUTPUT ${built_using}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_files}
  COMMAND ${CMAKE_COMMAND} -DMAP=${veltrim_map} -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -DOUT=${built_using} -P ${PROJECT_SOURCE_DIR}/packaging/built_using.cmake
  DEPENDS veltrim ${PROJECT_SOURCE_DIR}/packaging/built_using.cmake
  COMMENT "Naming the sources linked into veltrim (Built-Using)")
add_custom_target(debian_built_using ALL DEPENDS ${built_using})
set(CPACK_KORVALD_BUILT_USING_FILE ${built_using})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb_built_using.cmake)

# The lintian override is the package's alone: CPack's install step writes
# it (packaging/deb_lintian_override.cmake), `cmake --install` does not.
set(CPACK_KORVALD_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb_lintian_override.cmake)

include(CPack)
