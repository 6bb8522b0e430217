# The Debian package (cpack -G DEB): the binary, the man page, the shell
# completions, the copyright file and a changelog, with the dependencies
# found by dpkg-shlibdeps. Its version is the project version, which is also
# the tool's version line.
#
# The library's packages, libovqueryid1 and libovqueryid-dev, come from the
# install components library and development with their own settings
# (cpack -G DEB --config CPackLibraryConfig.cmake, see the end of this file).

set(OV_PACKAGE_MAINTAINER "ov-query-id maintainers <ov-query-id@orvanta.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(pkg_doc ${CMAKE_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${pkg_doc})

# copyright in the machine-readable format, from LICENSE: the project's own
# terms (the first part, up to the notice of the linked libraries).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(FIND "${license_text}" "\nThis program includes or links" own_end)
string(SUBSTRING "${license_text}" 0 ${own_end} own_terms)
string(REGEX REPLACE "^[^\n]*\n[^\n]*\n\n" "" own_terms "${own_terms}")  # name and copyright lines
string(STRIP "${own_terms}" own_terms)
string(REGEX REPLACE "\n\n" "\n.\n" own_terms "${own_terms}")
string(REGEX REPLACE "\n" "\n " own_terms "${own_terms}")
file(WRITE ${pkg_doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ov-query-id

Files: *
Copyright: 2026 The ov-query-id authors
License: Expat
 ${own_terms}
")

# A native package's changelog, compressed as Debian policy asks.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${pkg_doc}/changelog
"ov-query-id (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${OV_PACKAGE_MAINTAINER}  ${changelog_date}
")
add_custom_command(OUTPUT ${pkg_doc}/changelog.gz
  COMMAND gzip -9 -n -c ${pkg_doc}/changelog > ${pkg_doc}/changelog.gz
  DEPENDS ${pkg_doc}/changelog
  VERBATIM)
add_custom_target(ov_package_doc ALL DEPENDS ${pkg_doc}/changelog.gz)
install(FILES ${pkg_doc}/copyright ${pkg_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
# The package holds the tool alone: the library (components library and
# development) has packages of its own, below, and the Python module
# (component python) is installed by cmake --install or by pip.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_PACKAGE_NAME ov-query-id)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn database query texts into stable query IDs")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded only when the parameter store is read, so dpkg-shlibdeps
# cannot see it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcurl4")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ov-query-id is a filter that reads query records (SQL of MySQL, PostgreSQL or
Microsoft SQL Server, or Redis command lines) from files or standard input,
normalises each query so that queries differing only in literals, comments,
spacing, letter case or list lengths give the same digest, and writes one
line per record with a 64-bit query ID and, on request, the verb, the digest
and the tags found in the query's comments. Options come from the command
line, OV_ environment variables, JSON configuration files and AWS Systems
Manager Parameter Store.")
include(CPack)

# The library's packages. Each has the copyright file and the changelog in
# its own documentation folder; those are installed only when a component is
# asked for by name (as CPack does), not by a plain cmake --install.
foreach(component_package library:libovqueryid1 development:libovqueryid-dev)
  string(REPLACE ":" ";" component_package ${component_package})
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES ${pkg_doc}/copyright ${pkg_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
# libc's ldconfig trigger, activated when the shared object is installed or
# removed.
file(WRITE ${pkg_doc}/triggers "activate-noawait ldconfig\n")
set(OVQID_DEB_CONTROL_EXTRA ${pkg_doc}/triggers)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackLibraryConfig.cmake.in
  ${CMAKE_BINARY_DIR}/CPackLibraryConfig.cmake @ONLY)
