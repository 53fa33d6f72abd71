# SPDX-License-Identifier: MIT
# CPack's install step for the Debian package alone: the lintian override
# (packaging/debian/lintian-overrides) belongs to the package, so it is
# put in the package's staging tree here, and a plain
# `cmake --install --prefix DIR` never writes it.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(dir "$ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
file(MAKE_DIRECTORY ${dir})
file(READ ${CPACK_KORVALD_LINTIAN_OVERRIDES} overrides)
file(WRITE ${dir}/${CPACK_PACKAGE_NAME} "${overrides}")
file(CHMOD ${dir}/${CPACK_PACKAGE_NAME} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(d ${dir} ${dir}/.. )
  file(CHMOD ${d} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                  WORLD_READ WORLD_EXECUTE)
endforeach()
