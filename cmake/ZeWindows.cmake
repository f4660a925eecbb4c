# What the Windows build (cross-compiled with cmake/mingw-w64.cmake) sets before its targets:
# the compiler check, the compile definitions, and the scripts that run its programs under wine.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "the Windows build is made with MinGW-w64 (cmake/mingw-w64.cmake)")
endif()
# Wide Win32 calls throughout; nothing from <windows.h> that the core does not ask for.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# Under wine every program of the build runs in the build's own prefix, quietly, without the
# Mono and Gecko installers; whoever sets these variables first keeps their values.
if(CMAKE_CROSSCOMPILING)
  set(ZE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(ZE_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
  file(WRITE ${ZE_WINE_RUN}
    "#!/bin/sh\n"
    "# Runs a program of this build under wine, in the build's prefix unless WINEPREFIX is set.\n"
    ": \"\${WINEPREFIX:=${ZE_WINEPREFIX}}\"\n"
    ": \"\${WINEDEBUG:=-all}\"\n"
    ": \"\${WINEDLLOVERRIDES:=mscoree,mshtml=}\"\n"
    "export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES\n"
    "exec wine \"\$@\"\n")
  file(CHMOD ${ZE_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZE_WINE_RUN})
  # The test programs run through a second script. Now and then wine fails to start a program at
  # all: it ends at once, non-zero, silently (wine's own messages are off), before the program
  # has printed anything, which a GoogleTest program always does first (the filter note, flushed).
  # Such a start, and only such a start, is made once more, saying so on standard error. A
  # program that got as far as printing is never run again, whatever its end.
  set(ZE_WINE_GTEST ${CMAKE_BINARY_DIR}/wine-gtest)
  file(WRITE ${ZE_WINE_GTEST}
    "#!/bin/sh\n"
    "# Runs a GoogleTest program of this build under wine (see cmake/ZeWindows.cmake).\n"
    "out=$(mktemp) || exit 1\n"
    "rc_file=$(mktemp) || exit 1\n"
    "trap 'rm -f \"$out\" \"$rc_file\"' EXIT\n"
    "{ ${ZE_WINE_RUN} \"$@\"; echo $? >\"$rc_file\"; } | tee \"$out\"\n"
    "rc=$(cat \"$rc_file\")\n"
    "if [ \"$rc\" != 0 ] && [ ! -s \"$out\" ]; then\n"
    "  echo \"wine-gtest: wine ended $1 with $rc before it printed anything; starting it once more\" >&2\n"
    "  ${ZE_WINE_RUN} \"$@\"\n"
    "  exit $?\n"
    "fi\n"
    "exit \"$rc\"\n")
  file(CHMOD ${ZE_WINE_GTEST} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endif()
