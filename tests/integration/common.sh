# Shared by the integration scripts: a private copy of the executable (its log file lands beside
# it), a private lock folder, a virtual display, and checks that say what failed.
set -u
EXE_SRC="$1"
LIBDIR="$2"
WORK=$(mktemp -d /tmp/ze_integration.XXXXXX)
cp "$EXE_SRC" "$WORK/ZE_Dadadi"
EXE="$WORK/ZE_Dadadi"
LOG="$WORK/ZE_Dadadi.log"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export ZE_DADADI_CONTROLLER="$LIBDIR/libController.so"
export ZE_CONTROLLER_REALTIME=1
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
PIDS=()
FAILED=0

cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; FAILED=1; }
ok() { echo "ok: $*"; }
# check "what" command...: one check is one command (or function), so that every part of what is
# checked decides the outcome; never follow it with && or ||.
check() {
  local what="$1"; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# exited_plain CODE: the process ended by itself with a non-zero code (no signal, no abort).
exited_plain() { [ "$1" -gt 0 ] && [ "$1" -lt 128 ]; }

start_xvfb() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  PIDS+=($!)
  export DISPLAY=":$n"
  # The socket appears before the server answers; wait until it really does.
  wait_for 30 xdpyinfo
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

log_has() { grep -qF -- "$1" "$LOG"; }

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

# find_window NAME: the visible windows whose title is exactly NAME (xdotool's own search ignores
# letter case, and "ZE_Dadadi" must not match "Ze_dadadi").
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
  done
}
has_window() { [ -n "$(find_window "$1")" ]; }
no_window() { [ -z "$(find_window "$1")" ]; }

# start_app [args...]: starts the program in the background (APP is its pid, its error output goes
# to $WORK/app.err); on a loaded machine a first start that dies at once is tried once more.
start_app() {
  local try
  for try in 1 2; do
    "$EXE" "$@" >/dev/null 2>"$WORK/app.err" &
    APP=$!
    PIDS+=($APP)
    wait_for 20 has_window ZE_Dadadi && return 0
    kill -0 "$APP" 2>/dev/null && return 1
    echo "note: the program ended at start (try $try):"; tail -5 "$WORK/app.err"
  done
  return 1
}
