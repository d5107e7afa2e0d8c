# What `cmake --install` puts where, and the packages CPack makes of it: a ZIP
# for Windows (dirpeek.exe and a plain-text README with CR LF line ends), a
# .deb and a .tar.gz for POSIX (bin/dirpeek and its man page).
set(CPACK_PACKAGE_NAME dirpeek)
set(CPACK_PACKAGE_VENDOR "The dirpeek developers")
set(CPACK_PACKAGE_CONTACT "The dirpeek developers <dirpeek@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the files that match wildcard patterns, with size and time")
set(CPACK_PACKAGE_DESCRIPTION
  "dirpeek prints one row for every visible file that matches each wildcard pattern on its \
command line: the path as built from the pattern, the size in bytes and the last-write time in \
local time to the millisecond. A ** in a pattern also searches the subdirectories.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS dirpeek RUNTIME DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/doc/README.txt.in ${PROJECT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  include(GNUInstallDirs)
  install(TARGETS dirpeek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/doc/dirpeek.1.in ${PROJECT_BINARY_DIR}/dirpeek.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/dirpeek.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# CPack writes its configuration into the top of the build tree, which belongs
# to whichever project took dirpeek in as a subproject.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
