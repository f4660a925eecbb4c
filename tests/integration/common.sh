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
# The lock and the activation socket follow the user, not XDG_RUNTIME_DIR: this names a folder of
# their own, so that the run meets no other instance of this user's.
export ZE_DADADI_RUNTIME_DIR="$XDG_RUNTIME_DIR"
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

source "$(dirname "${BASH_SOURCE[0]}")/../shell_checks.sh"

# exited_plain CODE: the process ended by itself with a non-zero code (no signal, no abort).
exited_plain() { [ "$1" -gt 0 ] && [ "$1" -lt 128 ]; }

log_has() { grep -qF -- "$1" "$LOG"; }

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
