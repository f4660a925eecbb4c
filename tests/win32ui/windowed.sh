#!/usr/bin/env bash
# ZE_Dadadi.exe windowed under wine on a virtual display, driven with xdotool: both
# windows where they belong, run lines in the log window, a second start's message box, the end
# when the main form is closed, and -TEST opening the graphical runner.
# Usage: windowed.sh WINE_RUN EXE CONTROLLER_DLL
# With ZE_SCREENS_DIR set, screenshots of each step go there.
set -u
WINE_RUN=$(realpath "$1") EXE_SRC="$2" DLL_SRC="$3"
WORK=$(mktemp -d /tmp/ze_win32ui.XXXXXX)
cp "$EXE_SRC" "$DLL_SRC" "$WORK/"
EXE="$WORK/ZE_Dadadi.exe"
LOG="$WORK/ZE_Dadadi.log"
PIDS=()
FAILED=0
cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/../shell_checks.sh"
unset ZE_DADADI_CONTROLLER
export ZE_CONTROLLER_STEP_MS=32 ZE_CONTROLLER_STEPS=0 ZE_CONTROLLER_REALTIME=1

# The log is in wine's ANSI code page where that spells Russian (1251 under a Russian locale),
# else in UTF-8.
locale_name="${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}"
case "$locale_name" in
  ru_RU*|ru_UA*|be_BY*|uk_UA*|bg_BG*|sr_RS*) CODEPAGE=cp1251 ;;
  *) CODEPAGE=utf-8 ;;
esac
to_ansi() { python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode(sys.argv[2], "replace"))' "$1" "$CODEPAGE"; }
log_has() { grep -qF -- "$(to_ansi "$1")" "$LOG"; }

# Wine draws the windows itself where no window manager runs.
"$WINE_RUN" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$WINE_RUN" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
# The display of the test run (scripts/test --windows starts one), on which wine's server already
# measured the screen; else one of our own.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  start_xvfb || { echo "FAIL: no virtual display"; exit 1; }
fi
read -r SCREEN_W SCREEN_H < <(LC_ALL=C xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')

# Titles are matched through getwindowname (_NET_WM_NAME, UTF-8): wine's WM_NAME is compound
# text in the 8-bit code page, which xdotool's name search cannot match against Russian.
find_window() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w"
  done
}
has_window() { [ -n "$(find_window "$1")" ]; }
no_window() { [ -z "$(find_window "$1")" ]; }
# geometry WINDOW: "left top width height"
geometry() { xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'; }
click() { xdotool mousemove "$1" "$2" click 1; }
# The close box of wine's own caption, at the frame's top right.
close_window() {
  local win x y w h
  win=$(window_of "$1") || return 1
  read -r x y w h < <(geometry "$win")
  click $((x + w - 12)) $((y + 11))
}
shot() { [ -n "${ZE_SCREENS_DIR:-}" ] && mkdir -p "$ZE_SCREENS_DIR" && import -window root "$ZE_SCREENS_DIR/$1.png"; return 0; }

# --- the windowed start ---
(cd "$WORK" && exec "$WINE_RUN" "$EXE" >"$WORK/first.out" 2>"$WORK/first.err") &
APP=$!
PIDS+=($APP)
check "main form appears" wait_for 60 has_window ZE_Dadadi
check "log window appears" wait_for 30 has_window "Сообщения программы"
MAIN=$(window_of ZE_Dadadi)
LOGWIN=$(window_of "Сообщения программы")
geo=$(geometry "$MAIN")
check "main form at 192,107, 341x293 ($geo)" [ "$geo" = "192 107 341 293" ]
# The strip is placed once the screen's size is known; the first frame may still be the template's.
log_strip() { [ "$(geometry "$LOGWIN")" = "0 $((SCREEN_H - 200)) $SCREEN_W 170" ]; }
wait_for 10 log_strip
geo=$(geometry "$LOGWIN")
check "log window across the screen, 30 pixels above its bottom, 170 high ($geo)" log_strip
check "run lines reach the log" wait_for 30 log_has "Non: run ms=32"
sleep 1
shot main_and_log

# --- a second start: the message, then the first instance's main form in front, exit 0 ---
(cd "$WORK" && exec "$WINE_RUN" "$EXE" >"$WORK/second.out" 2>"$WORK/second.err") &
SECOND=$!
PIDS+=($SECOND)
check "second start: message box captioned Ze_dadadi" wait_for 60 has_window Ze_dadadi
sleep 0.5
shot second_start
BOX=$(window_of Ze_dadadi)
read -r bx by bw bh < <(geometry "$BOX")
click $((bx + bw / 2)) $((by + bh - 22))
wait_exit "$SECOND" 30; rc=$?
check "second start: exit 0 once dismissed" [ "$rc" = 0 ]
check "second start: made no log of its own" bash -c "! grep -q 'ZE_Dadadi' '$WORK/second.err'"
check "first instance's main form still shown" has_window ZE_Dadadi

# --- closing the main form ends the program ---
close_window ZE_Dadadi
wait_exit "$APP" 60; rc=$?
check "closing the main form: exit 0" [ "$rc" = 0 ]
check "closing the main form: the library's finish lines" log_has "Уже финализировано"
check "closing the main form: no window left" wait_for 10 no_window "Сообщения программы"

# --- -TEST: the graphical runner ---
rm -f "$LOG"
(cd "$WORK" && exec "$WINE_RUN" "$EXE" -TEST </dev/null >"$WORK/test.out" 2>"$WORK/test.err") &
TEST=$!
PIDS+=($TEST)
# The runner speaks the user's interface language, which wine takes from the locale: Russian in
# a Russian one, English in an English one (wine's default for the C locale).
case "${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}" in
  ru*) RUNNER="Самопроверка программы" ;;
  *) RUNNER="Self-test" ;;
esac
check "-TEST: the runner window, captioned \"$RUNNER\"" wait_for 60 has_window "$RUNNER"
check "-TEST: the test ran" wait_for 60 log_has "Уже финализировано"
sleep 2
shot runner
close_window "$RUNNER"
wait_exit "$TEST" 60; rc=$?
check "-TEST: exit 0 after a passed run" [ "$rc" = 0 ]

exit $FAILED
