#!/usr/bin/env bash
# -TEST -CONSOLE on a machine without a display, with the simulated library and with a missing one.
source "$(dirname "$0")/common.sh"
unset DISPLAY WAYLAND_DISPLAY
export ZE_CONTROLLER_STEPS=3 ZE_CONTROLLER_REALTIME=0

out=$("$EXE" -TEST -CONSOLE 2>/dev/null); rc=$?
check "self-test exits 0" [ "$rc" = 0 ]
check "suite reported" grep -qx "Тест работы программы: AllTest: passed" <<<"$out"
check "closing line" grep -qx "1 passed, 0 failed" <<<"$out"
check "log holds the start" log_has "Инициализация управления роботом"
# The controller's thread may or may not reach a step before the test's tear-down unloads the
# library, so run lines are not promised here; windowed.sh waits for them.
check "log holds the finish" log_has "Уже финализировано"

# Lower case and a slash select the same mode.
out=$("$EXE" /test -console 2>/dev/null); rc=$?
check "switches in any case: exit 0" [ "$rc" = 0 ]
check "switches in any case: the test ran" grep -qx "1 passed, 0 failed" <<<"$out"

rm -f "$LOG"
out=$(ZE_DADADI_CONTROLLER="$WORK/missing/libController.so" "$EXE" -TEST -CONSOLE 2>/dev/null); rc=$?
# The self-test is there to say whether the binding works: without a library it fails.
check "missing library: exit 1" [ "$rc" = 1 ]
check "missing library: the test fails, naming the path" grep -qF "AllTest: failed: The controller library \"$WORK/missing/libController.so\" cannot be loaded" <<<"$out"
check "missing library: 0 passed, 1 failed" grep -qx "0 passed, 1 failed" <<<"$out"
check "missing library: error line with code 2" log_has "Не правильное значение Handle=0 Error=2"
check "missing library: finish" log_has "Уже финализировано"

# The lock's folder is open to others (as the per-user folder in the temp folder is when someone
# else made it first; here the named one): no lock can be had. The program says so and runs as
# the only instance; it never takes that for another instance running.
rm -f "$LOG"
mkdir -p "$WORK/open"
chmod 755 "$WORK/open"
out=$(ZE_DADADI_RUNTIME_DIR="$WORK/open" "$EXE" -TEST -CONSOLE 2>"$WORK/lock.err"); rc=$?
check "no lock folder: exit 0" [ "$rc" = 0 ]
check "no lock folder: the test ran" grep -qx "1 passed, 0 failed" <<<"$out"
check "no lock folder: said on standard error" grep -q "single-instance lock cannot be taken" "$WORK/lock.err"
check "no lock folder: said in the log" log_has "Блокировку единственного экземпляра взять нельзя"
check "no lock folder: no already-running message" bash -c "! grep -q 'уже запущенна' '$WORK/lock.err'"

# A FIFO at the log's name is no log file: its lines are lost, but nothing waits for its peer,
# with or without one.
rm -f "$LOG"
mkfifo "$LOG"
for peer in "without a peer" "with a peer"; do
  holder=""
  if [ "$peer" = "with a peer" ]; then
    sleep 300 <>"$LOG" &
    holder=$!
    PIDS+=($holder)
  fi
  "$EXE" -TEST -CONSOLE >"$WORK/fifo.out" 2>/dev/null &
  pid=$!
  PIDS+=($pid)
  wait_exit "$pid" 60; rc=$?
  check "FIFO at the log's name, $peer: the self-test ends with 0" [ "$rc" = 0 ]
  check "FIFO at the log's name, $peer: the test passed" grep -qx "1 passed, 0 failed" "$WORK/fifo.out"
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
done
rm -f "$LOG"

# Under a file-size limit (ulimit -f counts 1024-byte blocks) the program lives on instead of
# dying of SIGXFSZ: a line that does not fit is refused whole, and the log keeps whole lines only.
fill_line=$'2024.01.02 03:04:05:678 INFO    Gen: fill\r'
for _ in $(seq 470); do printf '%s\n' "$fill_line"; done >"$LOG"
out=$(ulimit -f 20; "$EXE" -TEST -CONSOLE 2>/dev/null); rc=$?
check "file-size limit: the self-test ends with 0" [ "$rc" = 0 ]
check "file-size limit: the test passed" grep -qx "1 passed, 0 failed" <<<"$out"
lines_fitted() { [ "$(wc -l <"$LOG")" -gt 470 ]; }
whole_lines() { ! grep -qv $'\r$' "$LOG" && [ "$(tail -c 1 "$LOG" | od -An -tx1 | tr -d ' ')" = 0a ]; }
check "file-size limit: some lines fitted" lines_fitted
check "file-size limit: only whole lines" whole_lines
rm -f "$LOG"

# No session bus, but an X display: libdbus would "autolaunch" a bus of its own through the
# display (for Qt's own connections), which outlives the program. The program says once that it
# runs without the bus, and starts none: an autolaunched bus leaves its address under
# $HOME/.dbus/session-bus/.
if command -v Xvfb >/dev/null && start_xvfb; then
  mkdir -p "$WORK/home"
  out=$(HOME="$WORK/home" "$EXE" -TEST -CONSOLE 2>"$WORK/nobus.err"); rc=$?
  check "no session bus, a display: the self-test passes" [ "$rc" = 0 ]
  check "no session bus, a display: no bus started" [ -z "$(ls -A "$WORK/home/.dbus/session-bus" 2>/dev/null)" ]
  check "no session bus, a display: said once" [ "$(grep -c 'no session bus' "$WORK/nobus.err")" = 1 ]
  # Whatever was started is stopped by its process id.
  for f in "$WORK"/home/.dbus/session-bus/*; do
    [ -f "$f" ] && kill "$(sed -n 's/^DBUS_SESSION_BUS_PID=//p' "$f")" 2>/dev/null
  done
  unset DISPLAY
else
  echo "note: no Xvfb; the start without a session bus on a display is not checked"
fi

exit $FAILED
