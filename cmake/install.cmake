# What `cmake --install` puts on a machine, and the Debian package CPack
# builds from it (`cpack -G DEB` in the build directory). Development tools
# (make-board) and the tests are not installed.
include(GNUInstallDirs)

# Units go where systemd looks for them under the prefix: /usr/lib/systemd/system
# for the package, /usr/local/lib/systemd/system for a build from source.
set(PALIX_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the systemd units are installed, relative to the install prefix")
# The project has no mailbox of its own: whoever distributes the package
# sets the address people can write to.
set(PALIX_PACKAGE_CONTACT "PALIX developers <palix@palix.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
# The Debian revision of the package (VERSION-RELEASE); it must be the top
# entry of packaging/changelog.
set(PALIX_PACKAGE_RELEASE 1)

# The manual page and the package's changelog are installed gzipped, as
# Debian keeps them (gzip -9n: smallest, and no time stamp in the file).
find_program(PALIX_GZIP gzip REQUIRED)
function(palix_gzipped source name)
  set(copy ${CMAKE_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${PALIX_GZIP} -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  set(palix_gzipped_files ${palix_gzipped_files} ${copy}.gz PARENT_SCOPE)
endfunction()
palix_gzipped(${CMAKE_SOURCE_DIR}/man/palix.1 palix.1)
palix_gzipped(${CMAKE_SOURCE_DIR}/packaging/changelog changelog.Debian)
add_custom_target(palix_gzipped_docs ALL DEPENDS ${palix_gzipped_files})

install(TARGETS palix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/palix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
file(GLOB palix_doc_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/*.md)
install(FILES ${palix_doc_pages} ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The service and the crontab line name the installed binary. The prefix is
# known only when installing (--prefix, CPack's /usr), so they are made then.
set(palix_contrib_out ${CMAKE_BINARY_DIR}/contrib)
install(CODE "
  set(PALIX_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/palix\")
  configure_file(\"${CMAKE_SOURCE_DIR}/contrib/systemd/palix@.service.in\"
                 \"${palix_contrib_out}/palix@.service\" @ONLY)
  configure_file(\"${CMAKE_SOURCE_DIR}/contrib/cron/palix.crontab.in\"
                 \"${palix_contrib_out}/palix.crontab\" @ONLY)
")
install(FILES ${palix_contrib_out}/palix@.service ${CMAKE_SOURCE_DIR}/contrib/systemd/palix@.timer
        DESTINATION ${PALIX_SYSTEMD_UNIT_DIR})
install(FILES ${palix_contrib_out}/palix.crontab DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PALIX_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT ${PALIX_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "publishes the master file listing of a WWIV board")
# Debian wants the long description in lines of under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "PALIX reads a WWIV bulletin-board system's records (WWIV 4.2x to 5.x) and"
  "writes one listing of all its files in code page 437, with boxed banners,"
  "a heading, an optional top-ten box and each file's extended description,"
  "then publishes it: the board's archiver packs it into the list archive,"
  "which is added to a file directory as the sysop's upload. It can also"
  "export the listing as a web page, UTF-8 text and JSON. It runs from the"
  "board's main directory by hand or as a nightly event (a systemd timer or a"
  "crontab line), beside a board that stays up on its other nodes.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# Depends comes from the binary's libraries (dpkg-shlibdeps); the archivers
# the board names are commonly zip and unzip.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip")
set(CPACK_STRIP_FILES ON)
include(CPack)
