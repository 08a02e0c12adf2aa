# Writes the RPM build file of an unpacked release tarball from its
# template in packaging/, its version (project() in
# CMakeLists.txt) and its packaging words (debian/, read by
# package_words.cmake):
#
#   cmake -D SOURCE=<unpacked tarball> -D OUTPUT=<file to write> -P packaging/write-rpm-recipe.cmake
include(${CMAKE_CURRENT_LIST_DIR}/package_words.cmake)
file(READ ${SOURCE}/CMakeLists.txt lists)
if(NOT lists MATCHES "\nproject\\(listers VERSION ([0-9.]+)")
  message(FATAL_ERROR "${SOURCE}/CMakeLists.txt has no project(listers VERSION ...)")
endif()
set(VERSION ${CMAKE_MATCH_1})
read_package_words(${SOURCE}/debian)
if(NOT PACKAGE_VERSION MATCHES "^${VERSION}-")
  message(FATAL_ERROR "debian/changelog's newest entry is ${PACKAGE_VERSION}, not of version ${VERSION}")
endif()
set(SUMMARY "${PACKAGE_RPM_SUMMARY}")
set(LICENSE ${PACKAGE_LICENSE})
set(REVISION ${PACKAGE_REVISION})
set(HOMEPAGE ${PACKAGE_HOMEPAGE})
set(DESCRIPTION "${PACKAGE_DESCRIPTION}")
set(CHANGELOG "${PACKAGE_RPM_CHANGELOG}")
configure_file(${SOURCE}/packaging/rpm-build-file.in ${OUTPUT} @ONLY)
