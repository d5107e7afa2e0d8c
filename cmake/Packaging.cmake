# What `cmake --install` puts where, and the packages CPack makes of it: a ZIP
# for Windows (dirpeek.exe, a plain-text README and the licence, with CR LF
# line ends), a .deb and a .tar.gz for POSIX (bin/dirpeek, its man page,
# gzipped, and the licence as a Debian copyright file). Make the packages from
# a Release build; CPack strips the program either way.
set(DIRPEEK_PACKAGE_MAINTAINER "the dirpeek authors <maintainer@dirpeek.invalid>" CACHE STRING
    "Maintainer of the .deb, as 'Name <address>': whoever builds and ships the package (the default names the project and reaches no one)")

set(CPACK_PACKAGE_NAME dirpeek)
set(CPACK_PACKAGE_VENDOR "the dirpeek authors")
set(CPACK_PACKAGE_CONTACT "${DIRPEEK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the files that match wildcard patterns, with size and time")
# Wrapped as a Debian extended description is: CPack indents each line.
set(CPACK_PACKAGE_DESCRIPTION [[
dirpeek prints one row for every visible file that matches each wildcard
pattern on its command line: the path as built from the pattern, the size
in bytes and the last-write time in local time to the millisecond. A ** in
a pattern also searches the subdirectories.]])
set(CPACK_STRIP_FILES ON)
# Read by cpack, which says so when the packages come from another build type.
set(CPACK_DIRPEEK_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackDirpeek.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [[
if(NOT CPACK_DIRPEEK_BUILD_TYPE STREQUAL "Release")
  message(WARNING "The ${CPACK_GENERATOR} package is made from a build of type "
                  "'${CPACK_DIRPEEK_BUILD_TYPE}'; ship those of a Release build "
                  "(-DCMAKE_BUILD_TYPE=Release).")
endif()
]])

if(WIN32)
  install(TARGETS dirpeek RUNTIME DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/doc/README.txt.in ${PROJECT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  include(GNUInstallDirs)
  install(TARGETS dirpeek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The man page, compressed as Debian's policy asks: gzip -9, no name or time
  # stamp inside, so that the same page always makes the same bytes.
  configure_file(${PROJECT_SOURCE_DIR}/doc/dirpeek.1.in ${PROJECT_BINARY_DIR}/dirpeek.1 @ONLY)
  find_program(DIRPEEK_GZIP gzip)
  mark_as_advanced(DIRPEEK_GZIP)
  if(DIRPEEK_GZIP)
    execute_process(COMMAND ${DIRPEEK_GZIP} -9nkf ${PROJECT_BINARY_DIR}/dirpeek.1 COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${PROJECT_BINARY_DIR}/dirpeek.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${PROJECT_BINARY_DIR}/dirpeek.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  # The licence in Debian's machine-readable copyright format, where a .deb
  # keeps it (share/doc/dirpeek/copyright); the .tar.gz carries the same file.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX REPLACE "^.*\n(Permission )" "\\1" license "${license}")
  string(STRIP "${license}" license)
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  string(REGEX REPLACE "^Copyright \\([cC]\\) " "" copyright_holders "${DIRPEEK_COPYRIGHT}")
  file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: dirpeek

Files: *
Copyright: ${copyright_holders}
License: Expat

License: Expat
 ${license}
")
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DIRPEEK_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# CPack writes its configuration into the top of the build tree, which belongs
# to whichever project took dirpeek in as a subproject.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
