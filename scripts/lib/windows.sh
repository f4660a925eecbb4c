# The Windows build under wine, shared by scripts/test --windows and scripts/bench --windows.
# Sourced from the project's root folder, with `launcher` (the compiler launcher's CMake
# arguments) set. windows_setup installs what is missing, configures build-windows and makes its
# wine prefix; windows_display starts a virtual display of our own and the prefix's wine server,
# both stopped when the calling script ends.

windows_setup() {
  local missing=()
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
  command -v wine >/dev/null || missing+=(wine)
  command -v icotool >/dev/null || missing+=(icoutils)
  command -v Xvfb >/dev/null || missing+=(xvfb)
  command -v xdotool >/dev/null || missing+=(xdotool)
  [ -e /usr/lib/wine/wine64 ] || missing+=(wine64)
  # The installer and its checks.
  command -v wixl >/dev/null || missing+=(wixl)
  command -v msiinfo >/dev/null || missing+=(msitools)
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" \
      cmake ninja-build googletest python3
  fi
  build=build-windows
  export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "-- creating the wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
}

windows_display() {
  # The windows need a display: a virtual one of our own on a free number, with its own temporary
  # folder, stopped by its process id at the end.
  xvfb_dir=$(mktemp -d /tmp/ze_xvfb.XXXXXX)
  xvfb_pid=""
  trap windows_stop EXIT
  if command -v Xvfb >/dev/null; then
    exec 7>"$xvfb_dir/display"
    # -noreset: otherwise the server starts over whenever its last client leaves, and turns
    # away whoever connects meanwhile.
    Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$xvfb_dir/log" 2>&1 &
    xvfb_pid=$!
    exec 7>&-
    for _ in $(seq 100); do [ -s "$xvfb_dir/display" ] && break; sleep 0.1; done
    if [ -s "$xvfb_dir/display" ]; then
      export DISPLAY=":$(head -1 "$xvfb_dir/display")"
    else
      echo "-- Xvfb did not start; the windows run without a display" >&2
      unset DISPLAY
    fi
  else
    echo "-- no Xvfb (apt-get install xvfb); the windows run without a display" >&2
    unset DISPLAY
  fi
  # One wine server for every program, ended whatever happens. It is a fresh one: the desktop
  # process of a server still serving the prefix may have started without this display, and every
  # window would then fail ("no driver could be loaded").
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p 2>/dev/null || true
  # Top-level windows without a window manager: wine places and draws them itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true
  # A first program brings the prefix up to date, so that nothing measured or tested waits for it.
  wine cmd /c exit >/dev/null 2>&1 || true
  # wine's server closes a desktop a few seconds after its last process has ended, and the next
  # program makes a new one with the display of its own environment: one started without a
  # display (the tests of that case) would leave every window after it without a driver ("no
  # driver could be loaded"). A command prompt waiting for input that never comes keeps this
  # display's desktop open for the whole run.
  mkfifo "$xvfb_dir/hold"
  wine cmd /k <"$xvfb_dir/hold" >/dev/null 2>&1 &
  exec 8>"$xvfb_dir/hold"
}

windows_stop() {
  exec 8>&- 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "${xvfb_dir:-}"
}
