#!/usr/bin/env bash
# The command line as on any Linux program: --help and --version answer at once (exit 0, no
# window, no instance lock, no log), a library that cannot be loaded is explained on standard
# error, and a copy in a folder that cannot be written to logs into the user's state folder.
source "$(dirname "$0")/common.sh"
unset DISPLAY WAYLAND_DISPLAY
export XDG_STATE_HOME="$WORK/state"
export ZE_CONTROLLER_STEPS=3 ZE_CONTROLLER_REALTIME=0

no_test_ran() { ! grep -q passed <<<"$1"; }
nothing_left() { [ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] && [ ! -e "$LOG" ] && [ ! -e "$XDG_STATE_HOME" ]; }

out=$("$EXE" --version 2>"$WORK/info.err"); rc=$?
check "--version: exit 0" [ "$rc" = 0 ]
check "--version: name and version" [ "$out" = "ZE_Dadadi $ZE_EXPECTED_VERSION" ]
check "--version: nothing on standard error" [ ! -s "$WORK/info.err" ]
check "--version: no lock file, no log file" nothing_left

# Also beside the program's own switches, which it answers before any of them.
for args in "--help" "-TEST -CONSOLE --help"; do
  out=$("$EXE" $args 2>"$WORK/info.err"); rc=$?
  check "$args: exit 0" [ "$rc" = 0 ]
  check "$args: usage" grep -q "^Usage: ZE_Dadadi" <<<"$out"
  check "$args: the switches" grep -q -- "-TEST .*self-test" <<<"$out"
  check "$args: how to name the library" grep -q -- "-CONTROLLER=PATH" <<<"$out"
  check "$args: the environment variable" grep -q "ZE_DADADI_CONTROLLER" <<<"$out"
  check "$args: the library it would load" grep -qxF "Controller library: $ZE_DADADI_CONTROLLER" <<<"$out"
  check "$args: the log file, beside the program" grep -qxF "Log file: $LOG" <<<"$out"
  check "$args: ran no test" no_test_ran "$out"
  check "$args: nothing on standard error" [ ! -s "$WORK/info.err" ]
  check "$args: no lock file, no log file" nothing_left
done

# Another instance holds the lock: --help is answered all the same.
lock="$XDG_RUNTIME_DIR/ZE_Dadadi.lock"
( exec 9>"$lock"; flock 9; exec sleep 300 ) &
holder=$!
PIDS+=($holder)
wait_for 10 bash -c "! flock -n '$lock' true"
out=$("$EXE" --help 2>&1); rc=$?
check "--help beside a running instance: exit 0" [ "$rc" = 0 ]
check "--help beside a running instance: usage, no already-running message" grep -q "^Usage: ZE_Dadadi" <<<"$out"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
rm -f "$lock"

if [ -w /dev/full ]; then
  "$EXE" --help >/dev/full 2>"$WORK/full.err"; rc=$?
  check "--help into a full disk: non-zero exit" exited_plain "$rc"
  check "--help into a full disk: says why" grep -q "standard output cannot be written" "$WORK/full.err"
fi

# A window system that Qt cannot start on this machine (no framebuffer, no DRM device) ends the
# start with one line and a non-zero status, not with an abort; no program, so no log.
for platform in linuxfb eglfs; do
  [ "$platform" = linuxfb ] && [ -e /dev/fb0 ] && continue
  [ "$platform" = eglfs ] && [ -e /dev/dri ] && continue
  QT_QPA_PLATFORM=$platform "$EXE" >/dev/null 2>"$WORK/start.err" &
  pid=$!
  PIDS+=($pid)
  wait_exit "$pid" 60; rc=$?
  check "$platform without its device: non-zero exit, no abort" exited_plain "$rc"
  check "$platform without its device: one line of ours" [ "$(grep -c '^ZE_Dadadi: the application cannot start: ' "$WORK/start.err")" = 1 ]
  check "$platform without its device: no log" [ ! -e "$LOG" ]
done

# A library that cannot be loaded: which path, why, and how to name another, on standard error.
missing="$WORK/missing/libController.so"
out=$(ZE_DADADI_CONTROLLER="$missing" "$EXE" -TEST -CONSOLE 2>"$WORK/load.err"); rc=$?
check "missing library: the self-test fails" [ "$rc" = 1 ]
check "missing library: 0 passed, 1 failed" grep -qx "0 passed, 1 failed" <<<"$out"
check "missing library: the path tried" grep -qF "\"$missing\" cannot be loaded" "$WORK/load.err"
check "missing library: why" grep -qF "error 2, no such file" "$WORK/load.err"
check "missing library: how to name another" grep -qF "Choose another with -CONTROLLER=path or the environment variable ZE_DADADI_CONTROLLER" "$WORK/load.err"
check "missing library: also in the log, in the log's language" log_has "\"$missing\" загрузить нельзя: ошибка 2, нет такого файла"
check "missing library: the loader's own line stays" log_has "Не правильное значение Handle=0 Error=2"
rm -f "$LOG"

# The switch comes before the environment variable.
printf 'not a library\n' >"$WORK/text.so"
"$EXE" -TEST -CONSOLE "/controller=$WORK/text.so" >/dev/null 2>"$WORK/load.err"; rc=$?
check "-CONTROLLER=: the self-test fails" [ "$rc" = 1 ]
check "-CONTROLLER=: that library is tried" grep -qF "\"$WORK/text.so\" cannot be loaded: error 8, the file cannot be loaded" "$WORK/load.err"
check "-CONTROLLER=: and loaded from the switch, not the environment" log_has "Инициализация библиотеки \"$WORK/text.so\""
rm -f "$LOG"

# A copy in a folder that cannot be written to (root may write anywhere, so only for others):
# the log goes to the state folder, and its first line and --help say where.
if [ "$(id -u)" != 0 ]; then
  mkdir "$WORK/ro"
  cp "$EXE" "$WORK/ro/ZE_Dadadi"
  chmod 555 "$WORK/ro"
  state_log="$XDG_STATE_HOME/ZE_Dadadi/ZE_Dadadi.log"
  out=$("$WORK/ro/ZE_Dadadi" --help); rc=$?
  check "read-only folder: --help names the state folder's log" grep -qxF "Log file: $state_log" <<<"$out"
  check "read-only folder: --help made nothing" [ ! -e "$XDG_STATE_HOME" ]
  out=$("$WORK/ro/ZE_Dadadi" -TEST -CONSOLE 2>/dev/null); rc=$?
  check "read-only folder: the self-test passes" grep -qx "1 passed, 0 failed" <<<"$out"
  check "read-only folder: the log's first line names it" grep -qF "Файл журнала — \"$state_log\"" <(head -1 "$state_log")
  check "read-only folder: nothing beside the program" [ "$(ls -A "$WORK/ro")" = ZE_Dadadi ]
  chmod 755 "$WORK/ro"
fi

exit $FAILED
