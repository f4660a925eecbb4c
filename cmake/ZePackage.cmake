# The Debian package ze-dadadi, made by CPack from the install rules (scripts/package builds it).
# Its dependencies are what dpkg-shlibdeps finds the installed programs and library linked with.
set(ZE_PACKAGE_MAINTAINER "ZE_Dadadi developers <ze@localhost>" CACHE STRING
  "Maintainer named in the Debian package")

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

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
