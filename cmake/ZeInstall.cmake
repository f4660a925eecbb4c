# What `cmake --install` puts where: the two programs, the simulated controller library (not its
# test variants), the desktop entry and its icon, the log service's D-Bus service files and
# systemd user unit, and a manual page for each program. Included after the targets exist.

# The simulated library is the program's own plug-in, so it lives in a folder of the package's
# name under the library folder, out of the linker's search path.
set(ZE_CONTROLLER_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/ze-dadadi)
# `cmake --install --prefix` may put the install anywhere, but never moves its folders against each
# other: the program finds that folder from its own, and takes an executable that has it there
# for an installed one (whose folder never receives the log). The program looks there for the
# library when neither the command line nor the environment names one.
file(RELATIVE_PATH ZE_PARTS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/ze-dadadi)
target_compile_definitions(ze_platform PRIVATE ZE_INSTALLED_PARTS_FROM_BIN="${ZE_PARTS_FROM_BIN}/")
target_compile_definitions(ze_shell PRIVATE ZE_INSTALLED_CONTROLLER_NAME="$<TARGET_FILE_NAME:Controller>")
# The manual page names its place under the configured prefix.
set(ZE_INSTALLED_CONTROLLER ${CMAKE_INSTALL_FULL_LIBDIR}/ze-dadadi/libController.so)

set(ZE_SYSTEMD_USER_UNIT_DIR lib/systemd/user)
set(ZE_DBUS_SERVICES_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
set(ZE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ZE_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS ZE_Dadadi ulm-logsystem RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loaded with dlopen, never executed: no execute bits.
install(TARGETS Controller
  LIBRARY DESTINATION ${ZE_CONTROLLER_INSTALL_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# A stripping install (CPack's, `cmake --install --strip`) also drops what Debian's own strip
# drops: the compilers' version strings (.comment) and the .note section.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:ZE_Dadadi>\"
        \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:ulm-logsystem>\"
        \"${ZE_CONTROLLER_INSTALL_DIR}/$<TARGET_FILE_NAME:Controller>\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\" RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"\${file} could not be stripped\")
      endif()
    endforeach()
  endif()")

install(FILES ${ZE_PACKAGING_DIR}/ZE_Dadadi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZE_PACKAGING_DIR}/ze-dadadi.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${ZE_PACKAGING_DIR}/ze-dadadi-48.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME ze-dadadi.png)
# What software centres list: AppStream metainfo, named by the component's id (which never
# changes once published), pointing at the desktop entry above.
set(ZE_APPSTREAM_ID org.example.ze_dadadi)
configure_file(${ZE_PACKAGING_DIR}/ze-dadadi.metainfo.xml.in
  ${ZE_PACKAGING_BINARY_DIR}/${ZE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${ZE_PACKAGING_BINARY_DIR}/${ZE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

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
