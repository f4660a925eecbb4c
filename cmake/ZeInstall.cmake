# What `cmake --install` puts where: the two programs, the simulated controller library (not its
# test variants), the desktop entry and its icon, the log service's D-Bus service files and
# systemd user unit, and a manual page for each program. Included after the targets exist.

# The simulated library is the program's own plug-in, so it lives in a folder of the package's
# name under the library folder, out of the linker's search path.
set(ZE_CONTROLLER_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/ze-dadadi)
set(ZE_INSTALLED_CONTROLLER ${CMAKE_INSTALL_FULL_LIBDIR}/ze-dadadi/libController.so)
# Where the program looks for it when neither the command line nor the environment names one.
target_compile_definitions(ze_shell PUBLIC ZE_INSTALLED_CONTROLLER="${ZE_INSTALLED_CONTROLLER}")
# The program installed there writes its log into the user's state folder, whoever runs it.
target_compile_definitions(ze_logging PRIVATE ZE_INSTALLED_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}/")

set(ZE_SYSTEMD_USER_UNIT_DIR lib/systemd/user)
set(ZE_DBUS_SERVICES_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
set(ZE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ZE_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS ZE_Dadadi ulm-logsystem RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loaded with dlopen, never executed: no execute bits.
install(TARGETS Controller
  LIBRARY DESTINATION ${ZE_CONTROLLER_INSTALL_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES ${ZE_PACKAGING_DIR}/ZE_Dadadi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZE_PACKAGING_DIR}/ze-dadadi.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${ZE_PACKAGING_DIR}/ze-dadadi-48.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME ze-dadadi.png)

# The service files name the program by its full path, which is known only when installing:
# `cmake --install --prefix` may put it elsewhere than the prefix configured. So they are written
# then, from the prefix of that install (a package build stages with DESTDIR, which is left out).
set(ZE_LOGSYSTEM_ROLES Info Config Work)
install(CODE "
  set(ZE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ZE_PACKAGING_DIR \"${ZE_PACKAGING_DIR}\")
  set(ZE_STAGE_DIR \"${ZE_PACKAGING_BINARY_DIR}/services\")
  set(ZE_LOGSYSTEM_ROLES \"${ZE_LOGSYSTEM_ROLES}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZeLogSystemFiles.cmake)
foreach(role ${ZE_LOGSYSTEM_ROLES})
  install(FILES ${ZE_PACKAGING_BINARY_DIR}/services/ULM_LogSystem.Service_${role}.service
    DESTINATION ${ZE_DBUS_SERVICES_INSTALL_DIR})
endforeach()
install(FILES ${ZE_PACKAGING_BINARY_DIR}/services/ulm-logsystem.service DESTINATION ${ZE_SYSTEMD_USER_UNIT_DIR})

# Manual pages, compressed as Debian keeps them (-n: no name or time inside, so the same page
# gives the same file).
set(ZE_VERSION ${PROJECT_VERSION})
set(ZE_DBUS_SERVICES_FULL_DIR ${CMAKE_INSTALL_FULL_DATADIR}/dbus-1/services)
set(ZE_SYSTEMD_USER_UNIT_FULL_DIR ${CMAKE_INSTALL_PREFIX}/${ZE_SYSTEMD_USER_UNIT_DIR})
set(ZE_MAN_PAGES)
foreach(page ZE_Dadadi.1 ulm-logsystem.1)
  configure_file(${ZE_PACKAGING_DIR}/${page} ${ZE_PACKAGING_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${ZE_PACKAGING_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9 -n -k -f ${page}
    DEPENDS ${ZE_PACKAGING_BINARY_DIR}/man/${page}
    WORKING_DIRECTORY ${ZE_PACKAGING_BINARY_DIR}/man
    COMMENT "Compressing the manual page ${page}")
  list(APPEND ZE_MAN_PAGES ${ZE_PACKAGING_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(ze_man_pages ALL DEPENDS ${ZE_MAN_PAGES})
install(FILES ${ZE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
