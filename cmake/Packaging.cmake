# What `cmake --install` puts where, and the packages CPack makes of it: a ZIP
# for Windows (dirpeek.exe, and a plain-text README, the changelog and the
# licence, with CR LF line ends); a .tar.gz and a .deb for POSIX (bin/dirpeek,
# its man page, gzipped, and in share/doc/dirpeek the changelog and the
# licence: as they are in the .tar.gz and for `cmake --install`, in Debian's
# formats in the .deb). Make the packages from a Release build; CPack strips
# the program either way.
set(DIRPEEK_PACKAGE_MAINTAINER "the dirpeek authors <maintainer@dirpeek.invalid>" CACHE STRING
    "Maintainer of the .deb, as 'Name <address>': whoever builds and ships the package (the default names the project and reaches no one)")

set(CPACK_PACKAGE_NAME dirpeek)
set(CPACK_PACKAGE_VENDOR "the dirpeek authors")
set(CPACK_PACKAGE_CONTACT "${DIRPEEK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the files that match wildcard patterns, with size and time")
# Wrapped as a Debian extended description is: CPack indents each line.
set(CPACK_PACKAGE_DESCRIPTION [[
dirpeek prints one row for every visible entry, other than a directory, that
matches a wildcard pattern on its command line: the path as built from the
pattern, the size in bytes and the last-write time in local time to the
millisecond. A ** in a pattern also searches the subdirectories.]])
set(CPACK_STRIP_FILES ON)

# The packages are reproducible: the same source makes the same bytes,
# whenever, at whatever path, in whatever time zone, by whichever account and
# on whichever file system it is built (what CPack takes from the account and
# the file system is undone below). Every time they hold
# (each file's and directory's, each archive member's, the .deb's ar headers,
# and the link time in dirpeek.exe's header, which strip writes anew) is
# SOURCE_DATE_EPOCH, which CPack and binutils read, and their gzip streams
# then hold none. Where the build does not set it, that is midnight UTC of the
# release's date: the date the man page and the Debian changelog carry, and a
# part of the source, so that a build from a release's tarball and one from a
# clone of it agree (the last commit's date would need git, and change with
# every commit). Set at configure time, it holds for the packages too, unless
# cpack is run with another.
include(${PROJECT_SOURCE_DIR}/cmake/Dates.cmake)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(CPACK_DIRPEEK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  dirpeek_days_since_epoch(${DIRPEEK_RELEASE_DATE} days)
  math(EXPR CPACK_DIRPEEK_SOURCE_DATE_EPOCH "${days} * 86400")
endif()
# The directories in the packages are rwxr-xr-x whatever the umask, which
# the install into the staging directory leaves on those it makes.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/CPackDirpeekDirectories.cmake)
file(WRITE ${CPACK_PRE_BUILD_SCRIPTS} [[
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(directory IN LISTS directories)
  if(IS_DIRECTORY "${directory}")
    file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                          GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
]])
# Each package is then made again from what cpack made, so that its bytes do
# not depend on the account that built it, its umask or its file system:
# members owned by root, in name order, with modes of their own
# (cmake/repack-package.sh, which GNU tar, gzip, and dpkg-deb for the .deb or
# Info-ZIP's zip for the ZIP make).
set(CPACK_DIRPEEK_REPACK ${PROJECT_SOURCE_DIR}/cmake/repack-package.sh)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/CPackDirpeekRepack.cmake)
file(WRITE ${CPACK_POST_BUILD_SCRIPTS} [[
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND bash "${CPACK_DIRPEEK_REPACK}" "${package}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${package}")
    message(FATAL_ERROR "${package} could not be made the same from any account")
  endif()
endforeach()
]])
# Read by cpack for each package it makes: it gives the packages their time,
# it says so when they come from another build type, and the .deb takes the
# program and the Debian component, not the plain changelog and licence that
# everything else takes.
set(CPACK_DIRPEEK_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackDirpeek.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [[
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_DIRPEEK_SOURCE_DATE_EPOCH}")
endif()
# A ZIP keeps MS-DOS times, which are local: made in UTC, the same everywhere.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(ENV{TZ} UTC0)
endif()
if(NOT CPACK_DIRPEEK_BUILD_TYPE STREQUAL "Release")
  message(WARNING "The ${CPACK_GENERATOR} package is made from a build of type "
                  "'${CPACK_DIRPEEK_BUILD_TYPE}'; ship those of a Release build "
                  "(-DCMAKE_BUILD_TYPE=Release).")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build)
  set(CPACK_INSTALL_CMAKE_PROJECTS ${build} dirpeek program / ${build} dirpeek debian /)
endif()
]])

if(WIN32)
  install(TARGETS dirpeek RUNTIME DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/doc/README.txt.in ${PROJECT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/CHANGELOG.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/CHANGELOG.txt
                ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  include(GNUInstallDirs)
  # Three components: the program and its man page; the changelog and the
  # licence as they are, which every install but the .deb's takes; and the
  # same two in Debian's formats, which only the .deb takes.
  install(TARGETS dirpeek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  # A stripped install (cpack, `cmake --install --strip`) leaves out the
  # compilers' .comment section too, as Debian's own packages do.
  if(CMAKE_STRIP)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
      set(installed "\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:dirpeek>")
    else()
      set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:dirpeek>")
    endif()
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment \"${installed}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT program)
  endif()

  # The man page and the .deb's changelog are compressed as Debian's policy
  # asks: gzip -9, no name or time stamp inside, so that the same text always
  # makes the same bytes.
  find_program(DIRPEEK_GZIP gzip)
  mark_as_advanced(DIRPEEK_GZIP)
  function(dirpeek_install_gzipped file destination)
    if(DIRPEEK_GZIP)
      execute_process(COMMAND ${DIRPEEK_GZIP} -9nkf ${file} COMMAND_ERROR_IS_FATAL ANY)
      set(file ${file}.gz)
    endif()
    install(FILES ${file} DESTINATION ${destination} ${ARGN})
  endfunction()

  # The page's date is the release's, or SOURCE_DATE_EPOCH's where a
  # reproducible build sets it.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    string(TIMESTAMP DIRPEEK_MAN_DATE "%Y-%m-%d" UTC)
  else()
    set(DIRPEEK_MAN_DATE ${DIRPEEK_RELEASE_DATE})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/doc/dirpeek.1.in ${PROJECT_BINARY_DIR}/dirpeek.1 @ONLY)
  dirpeek_install_gzipped(${PROJECT_BINARY_DIR}/dirpeek.1 ${CMAKE_INSTALL_MANDIR}/man1
                          COMPONENT program)

  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

  # The licence in Debian's machine-readable copyright format, where a .deb
  # keeps it (share/doc/dirpeek/copyright).
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX REPLACE "^.*\n(Permission )" "\\1" license "${license}")
  string(STRIP "${license}" license)
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  string(REGEX REPLACE "^Copyright \\([cC]\\) " "" copyright_holders "${DIRPEEK_COPYRIGHT}")
  file(WRITE ${PROJECT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: dirpeek

Files: *
Copyright: ${copyright_holders}
License: Expat

License: Expat
 ${license}
")
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)

  # CHANGELOG.md in Debian's changelog format, which is what a native
  # package's changelog.gz holds: each entry's heading "## VERSION (DATE)"
  # becomes "dirpeek (VERSION) unstable; urgency=medium", its text is indented
  # by two blanks, an item's "- " becoming "* ", and a line that names the
  # maintainer and the date ends it.
  include(${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake)
  dirpeek_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/debian/changelog
                           "${DIRPEEK_PACKAGE_MAINTAINER}")
  dirpeek_install_gzipped(${PROJECT_BINARY_DIR}/debian/changelog ${CMAKE_INSTALL_DOCDIR}
                          COMPONENT debian EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR DEB TGZ)
  # The .tar.gz names the machine it is for.
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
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
