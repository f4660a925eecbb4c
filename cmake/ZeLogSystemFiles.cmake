# Run while installing (after ZeInstall.cmake's install(CODE) has set ZE_BINDIR, ZE_PACKAGING_DIR,
# ZE_STAGE_DIR and ZE_LOGSYSTEM_ROLES): writes the log service's D-Bus service files and systemd
# user unit, naming ulm-logsystem where this install puts it, into ZE_STAGE_DIR, from where the
# install rules that follow copy them.
if(IS_ABSOLUTE "${ZE_BINDIR}")
  set(ZE_LOGSYSTEM_EXEC "${ZE_BINDIR}/ulm-logsystem")
else()
  set(ZE_LOGSYSTEM_EXEC "${CMAKE_INSTALL_PREFIX}/${ZE_BINDIR}/ulm-logsystem")
endif()
foreach(ZE_ROLE IN LISTS ZE_LOGSYSTEM_ROLES)
  configure_file("${ZE_PACKAGING_DIR}/ULM_LogSystem.service.in"
    "${ZE_STAGE_DIR}/ULM_LogSystem.Service_${ZE_ROLE}.service" @ONLY)
endforeach()
configure_file("${ZE_PACKAGING_DIR}/ulm-logsystem.service.in" "${ZE_STAGE_DIR}/ulm-logsystem.service" @ONLY)
