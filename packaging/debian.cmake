# The Debian package, made by `cpack` in the build directory: quesk_VERSION_ARCH.deb with the
# program and its manual page, as `cmake --install` puts them, and what Debian's policy asks of
# every package: the manual page compressed, a copyright file and a changelog. The version is the
# project's own, from project(... VERSION ...).

set(QUESK_PACKAGE_MAINTAINER "The QUESK developers <quesk@example.org>"
    CACHE STRING "Maintainer of the Debian package: name and address")

set(QUESK_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)

# The copyright file, in Debian's machine-readable format, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quesk_license)
if(NOT quesk_license MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(quesk_copyright_holder ${CMAKE_MATCH_1})
string(FIND "${quesk_license}" "Permission is hereby granted" quesk_license_start)
if(quesk_license_start LESS 0)
  message(FATAL_ERROR "LICENSE does not hold the MIT license text")
endif()
string(SUBSTRING "${quesk_license}" ${quesk_license_start} -1 quesk_license_body)
string(STRIP "${quesk_license_body}" quesk_license_body)
string(REPLACE "\n\n" "\n.\n" quesk_license_body "${quesk_license_body}")
string(REPLACE "\n" "\n " quesk_license_body "${quesk_license_body}")
file(WRITE ${QUESK_DEBIAN_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${quesk_copyright_holder}\n"
     "License: Expat\n"
     " ${quesk_license_body}\n")

# The changelog, compressed as policy wants it.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${QUESK_DEBIAN_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${QUESK_DEBIAN_DIR}/changelog.gz
  COMMAND gzip -9nkf changelog
  DEPENDS ${QUESK_DEBIAN_DIR}/changelog
  WORKING_DIRECTORY ${QUESK_DEBIAN_DIR}
  VERBATIM)
add_custom_target(quesk_debian_files ALL DEPENDS ${QUESK_DEBIAN_DIR}/changelog.gz)

# Only the package build sets QUESK_DEBIAN_PACKAGE, so a plain `cmake --install` keeps the manual
# page uncompressed and adds nothing.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian_install.cmake.in
               ${QUESK_DEBIAN_DIR}/debian_install.cmake @ONLY)
install(SCRIPT ${QUESK_DEBIAN_DIR}/debian_install.cmake)
set(CPACK_CUSTOM_INSTALL_VARIABLES "QUESK_DEBIAN_PACKAGE=ON")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUESK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "count lines of code, comments and blank lines in source files")
set(CPACK_PACKAGE_DESCRIPTION
    "QUESK counts the lines of program source files in any language. Given the\n"
    "comment start and end delimiters and the files, which may be named with the\n"
    "wildcards * and ?, it prints one row per file with its lines of code, comment\n"
    "lines, blank lines, code lines that also carry a comment, and all lines, each\n"
    "beside its share in percent, and closes the report with the totals.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
