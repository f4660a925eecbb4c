#!/usr/bin/env bash
# The windowed program under Xvfb: main form and log window, the second start, the finish on
# SIGTERM, a crashed first instance, and a start without a display.
source "$(dirname "$0")/common.sh"

# Without a display the program says so and ends with a non-zero code: also when the display
# named is a network one that does not answer, or a window system is forced that is not there.
for setting in "DISPLAY=" "DISPLAY=127.0.0.1:59000" "QT_QPA_PLATFORM=xcb" "QT_QPA_PLATFORM=wayland"; do
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$setting" "$EXE" 2>&1 >/dev/null); rc=$?
  check "no display ($setting): non-zero exit, no abort" exited_plain "$rc"
  check "no display ($setting): says so" grep -q "no display" <<<"$err"
done

start_xvfb
check "main form appears" start_app
# A write into a pipe whose reader has gone fails instead of ending the program.
sigign=$(awk '/^SigIgn:/ {print $2}' "/proc/$APP/status")
check "SIGPIPE ignored" [ $(( 0x${sigign:-0} & (1 << 12) )) != 0 ]
MAIN=$(window_of ZE_Dadadi)
geo=$(xdotool getwindowgeometry "$MAIN")
check "main form at 192,107" grep -q "Position: 192,107" <<<"$geo"
check "main form 341x293" grep -q "Geometry: 341x293" <<<"$geo"
check "log window appears" wait_for 10 has_window "Сообщения программы"
LOGWIN=$(window_of "Сообщения программы")
geo=$(xdotool getwindowgeometry "$LOGWIN")
check "log window strip at the bottom" grep -q "Position: 0,600" <<<"$geo"
check "log window full width, 170 high" grep -q "Geometry: 1280x170" <<<"$geo"
check "run lines arrive" wait_for 10 log_has "Non: run ms=32"
# Each window gives the window manager the program's icon: _NET_WM_ICON holds its pixels.
has_icon() { xprop -id "$1" _NET_WM_ICON 2>/dev/null | grep -q '^_NET_WM_ICON(CARDINAL) = .*Icon'; }
if command -v xprop >/dev/null 2>&1; then
  check "main form has the program's icon" has_icon "$MAIN"
  check "log window has the program's icon" has_icon "$LOGWIN"
else
  echo "note: no xprop (x11-utils); the windows' icons are not checked"
fi

# A second start (also with -TEST) shows only the already-running message.
for args in "" "-TEST"; do
  "$EXE" $args >"$WORK/second.out" 2>&1 &
  SECOND=$!
  PIDS+=($SECOND)
  check "second start ($args): message box captioned Ze_dadadi" wait_for 20 has_window Ze_dadadi
  BOX=$(window_of Ze_dadadi)
  # No window manager here: give the box the focus ourselves, then press Enter.
  xdotool windowfocus --sync "$BOX" 2>/dev/null
  xdotool key Return
  wait_exit "$SECOND" 20; rc=$?
  if [ -z "$args" ]; then
    check "second start: exit 0 once dismissed" [ "$rc" = 0 ]
  else
    # A self-test that did not run is no success.
    check "second start ($args): non-zero exit once dismissed" exited_plain "$rc"
    check "second start ($args): says why" grep -q "self-test did not run" "$WORK/second.out"
  fi
  check "second start ($args): ran no test" bash -c "! grep -q passed '$WORK/second.out'"
  check "first instance's main form still shown" has_window ZE_Dadadi
done

# -TEST -CONSOLE beside the running instance with the display there: nobody may be looking at it
# (a pipeline on the same display), so no box waits; the message goes to standard error.
"$EXE" -TEST -CONSOLE >"$WORK/console.out" 2>"$WORK/console.err" &
CONSOLE=$!
PIDS+=($CONSOLE)
wait_exit "$CONSOLE" 20; rc=$?
# 124: still running after 20 s (waiting on a box nobody answers), and killed.
check "-TEST -CONSOLE with a display beside a running instance: ends by itself, non-zero" \
  bash -c "[ $rc != 124 ] && [ $rc -gt 0 ] && [ $rc -lt 128 ]"
check "-TEST -CONSOLE with a display beside a running instance: the message on standard error" \
  grep -q "Ze_dadadi: Программа 'ZE_DaDadi' уже запущенна!" "$WORK/console.err"
check "-TEST -CONSOLE with a display beside a running instance: ran no test" [ ! -s "$WORK/console.out" ]

# -TEST -CONSOLE beside the running instance, from where no display is reachable: the message
# goes to standard error, no test runs, and the exit code and the reason say so.
out=$(env -u DISPLAY "$EXE" -TEST -CONSOLE 2>"$WORK/second.err"); rc=$?
check "-TEST -CONSOLE beside a running instance: non-zero exit" exited_plain "$rc"
check "-TEST -CONSOLE beside a running instance: ran no test" [ -z "$out" ]
check "-TEST -CONSOLE beside a running instance: says why" grep -q "self-test did not run" "$WORK/second.err"
check "-TEST -CONSOLE beside a running instance: the already-running message" grep -q "уже запущенна" "$WORK/second.err"

# SIGTERM closes the main form as a user would: the finish reaches the log, exit code 0.
kill -TERM "$APP"
wait_exit "$APP" 30; rc=$?
check "SIGTERM: exit 0" [ "$rc" = 0 ]
check "SIGTERM: finish lines" log_has "Уже финализировано"

# A first instance killed outright never blocks the next start.
check "restart shows the main form" start_app
kill -9 "$APP"
wait "$APP" 2>/dev/null
wait_for 5 no_window ZE_Dadadi
check "after kill -9 a new start runs normally" start_app
sleep 1
check "and shows no already-running message" no_window Ze_dadadi
kill -INT "$APP"
wait_exit "$APP" 30; rc=$?
check "SIGINT: exit 0" [ "$rc" = 0 ]

exit $FAILED
