# Run by CPack once it has installed a package's files: the Debian package
# also holds what lintian is told not to report, and why
# (debian/listers.lintian-overrides, as dh_lintian installs it); the RPM
# package has no use for it.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(overrides ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides)
  file(MAKE_DIRECTORY ${overrides})
  file(COPY_FILE ${CPACK_LISTERS_LINTIAN_OVERRIDES} ${overrides}/listers)
endif()
