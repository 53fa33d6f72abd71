# SPDX-License-Identifier: MIT
# The packages cpack makes from a host build: `cpack -G DEB` in the build
# directory gives korvald-tools_VERSION_ARCH.deb with the three programs,
# their manual pages, and the copyright and changelog Debian asks for.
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
home-call tree file SYSTEM/KORVALD.HCB, run over a station directory
copied from a DOS machine. drvprobe tells a batch file or a shell script,
by its exit code, whether an interrupt vector of a real-mode memory image
leads to a resident driver. hcbtool lists, searches, checks and measures
a home-call tree file without changing it.")

# Debian's own files of the package, in the directory named for it.
set(debian_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
set(debian_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${debian_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${debian_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(debian_changelog ALL DEPENDS ${debian_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${debian_changelog}
  DESTINATION ${debian_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

include(CPack)
