# What every shell test shares: checks that say what failed, waiting for a condition or a process,
# and a virtual display. The sourcing script sets WORK (its temporary folder), PIDS (processes to
# kill at the end) and FAILED=0 first, and ends with `exit $FAILED`.

fail() { echo "FAIL: $*"; FAILED=1; }
ok() { echo "ok: $*"; }
# check "what" command...: one check is one command (or function), so that every part of what is
# checked decides the outcome; never follow it with && or ||.
check() {
  local what="$1"; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# wait_for SECONDS command...: retries the command until it succeeds.
wait_for() {
  local secs="$1"; shift
  local end=$((SECONDS + secs))
  while [ $SECONDS -lt $end ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# wait_exit PID SECONDS: the process's exit code, or 124 (and the process killed) when it is
# still running after SECONDS.
wait_exit() {
  local pid="$1" secs="$2"
  local end=$((SECONDS + secs))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 124
  fi
  wait "$pid"
}

# window_of TITLE: the window of that title (find_window is the sourcing script's), looked up
# again for up to ten seconds: a search that meets a window going away on the way (short-lived
# windows come and go while a program starts and runs) ends with an X error and finds nothing.
window_of() {
  local w i
  for ((i = 0; i < 100; i++)); do
    w=$(find_window "$1" | head -1)
    [ -n "$w" ] && xdotool getwindowgeometry "$w" >/dev/null 2>&1 && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "window_of: no window titled $1" >&2
  return 1
}

# start_xvfb: a virtual display as DISPLAY. Xvfb picks a free display itself, so tests that start
# one at the same time never share one; the socket appears before the server answers, so it
# waits until it really does. -noreset: by default the server starts over each time its last
# client leaves (the check below, the program's own look for a display), and a client that
# connects meanwhile is turned away, as a desktop session's server never does.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
  PIDS+=($!)
  wait_for 30 test -s "$WORK/display" || return 1
  export DISPLAY=":$(head -1 "$WORK/display")"
  wait_for 30 xdpyinfo
}
