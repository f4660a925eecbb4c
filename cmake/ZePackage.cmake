# The Debian package ze-dadadi, made by CPack from the install rules (scripts/package builds it).
# Its dependencies are what dpkg-shlibdeps finds the installed programs and library linked with,
# and what they load at run time besides (below).
# Whoever builds the package for their users names themselves: -DZE_MAINTAINER="Name <address>".
# The default is a placeholder in a domain kept for examples, which the tools accept as an address.
set(ZE_MAINTAINER "ZE_Dadadi developers <ze-dadadi@example.org>" CACHE STRING
  "Maintainer named in the Debian package and its changelog")
set(ZE_DEBIAN_RELEASE 1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ze-dadadi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "robot-controller test program of the QM module system")
# Lines as apt shows them: CPack copies each line as it is, and an empty one becomes " .".
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ZE_Dadadi acts as a robot controller and checks the binding of the QM module\n"
  "system to the Webots robot simulator: it loads the controller library, binds\n"
  "its entry points by name, and logs every step of the robot to a log window,\n"
  "a text log file and the module system's log service.\n"
  "\n"
  "The package holds a simulated controller library, so the program runs without\n"
  "Webots, and ulm-logsystem, the log service, which the D-Bus session bus starts\n"
  "on demand.")
# The programs were built for this prefix (the path of the simulated library is compiled in), so
# the package installs into it, not into CPack's own default.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZE_DEBIAN_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Translations of Qt's own dialogs and buttons; a session bus per user, which starts the log
# service on demand also outside a desktop session.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, dbus-user-session")
# The log service forwards over RELP to a collector, which is rsyslog with its RELP input.
get_target_property(ZE_LOGSYSTEM_LIBRARIES ulm-logsystem LINK_LIBRARIES)
if("PkgConfig::RELP" IN_LIST ZE_LOGSYSTEM_LIBRARIES)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "rsyslog-relp")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The documents Debian asks of every package, in /usr/share/doc/ze-dadadi: the licence in the
# machine-readable copyright format (its text taken from LICENSE, so the two never differ), the
# package's changelog, the program's changelog and README, compressed as Debian keeps them.
set(ZE_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(ZE_DOC_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging/doc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZE_LICENSE_BODY)
string(FIND "${ZE_LICENSE_BODY}" "Permission is hereby granted" ZE_LICENSE_START)
string(SUBSTRING "${ZE_LICENSE_BODY}" ${ZE_LICENSE_START} -1 ZE_LICENSE_BODY)
string(STRIP "${ZE_LICENSE_BODY}" ZE_LICENSE_BODY)
# A licence text in that format is indented by one space, an empty line written as " .".
string(REPLACE "\n\n" "\n.\n" ZE_LICENSE_BODY "${ZE_LICENSE_BODY}")
string(REPLACE "\n" "\n " ZE_LICENSE_BODY " ${ZE_LICENSE_BODY}")
configure_file(${ZE_PACKAGING_DIR}/copyright.in ${ZE_DOC_BINARY_DIR}/copyright @ONLY)
set(ZE_DEBIAN_VERSION ${CPACK_PACKAGE_VERSION}-${ZE_DEBIAN_RELEASE})
configure_file(${ZE_PACKAGING_DIR}/changelog.Debian.in ${ZE_DOC_BINARY_DIR}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${ZE_DOC_BINARY_DIR}/changelog COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/README.md ${ZE_DOC_BINARY_DIR}/README.md COPYONLY)
set(ZE_DOCS_COMPRESSED)
foreach(doc changelog.Debian changelog README.md)
  add_custom_command(OUTPUT ${ZE_DOC_BINARY_DIR}/${doc}.gz
    COMMAND gzip -9 -n -k -f ${doc}
    DEPENDS ${ZE_DOC_BINARY_DIR}/${doc}
    WORKING_DIRECTORY ${ZE_DOC_BINARY_DIR}
    COMMENT "Compressing ${doc}")
  list(APPEND ZE_DOCS_COMPRESSED ${ZE_DOC_BINARY_DIR}/${doc}.gz)
endforeach()
add_custom_target(ze_docs ALL DEPENDS ${ZE_DOCS_COMPRESSED})
install(FILES ${ZE_DOC_BINARY_DIR}/copyright ${ZE_DOCS_COMPRESSED} DESTINATION ${ZE_DOC_INSTALL_DIR})
install(FILES ${ZE_PACKAGING_DIR}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

include(CPack)
