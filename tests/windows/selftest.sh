#!/usr/bin/env bash
# ZE_Dadadi.exe under wine, run as a user runs it: -TEST -CONSOLE against Controller.dll beside it
# (and the COM log service when the build has it), the lines of its log, a second instance
# refused, and a windowed start without a display.
# Usage: selftest.sh WINE_RUN EXE CONTROLLER_DLL HOLD_INSTANCE EXPECTED_LINES [LOG_SERVICE_EXE]
set -u
WINE_RUN="$1" EXE_SRC="$2" DLL_SRC="$3" HOLD="$4" EXPECTED="$5" SERVICE="${6:-}"
WORK=$(mktemp -d /tmp/ze_windows.XXXXXX)
cp "$EXE_SRC" "$DLL_SRC" "$WORK/"
EXE="$WORK/ZE_Dadadi.exe"
LOG="$WORK/ZE_Dadadi.log"
PIDS=()
FAILED=0
cleanup() {
  touch "$WORK/stop"
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/../shell_checks.sh"
unset ZE_DADADI_CONTROLLER
export ZE_CONTROLLER_STEPS=3 ZE_CONTROLLER_REALTIME=0

# The code page wine gives the program comes from the locale (LC_ALL, LC_CTYPE, LANG). The
# program's own 8-bit texts, and so its log, are in that page where it spells Russian (1251 under
# a Russian locale), else in UTF-8 (wine's default 1252 has no Cyrillic letter).
locale_name="${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}"
case "$locale_name" in
  ru_RU*|ru_UA*|be_BY*|uk_UA*|bg_BG*|sr_RS*) CODEPAGE=cp1251 ;;
  *) CODEPAGE=utf-8 ;;
esac
echo "note: expecting the log in $CODEPAGE"

# to_ansi TEXT: the text as the program writes it into its log ("?" for what the page lacks).
to_ansi() { python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode(sys.argv[2], "replace"))' "$1" "$CODEPAGE"; }
log_has() { grep -qF -- "$(to_ansi "$1")" "$LOG"; }
# What it prints into a file is UTF-8 in every code page.
out_has() { grep -qF -- "$2" "$1"; }
run() { "$WINE_RUN" "$@"; }

# The log service, registered for this user the way its installation does it, writing what it
# receives into a file of ours.
SERVICE_LOG="$WORK/service.log"
if [ -n "$SERVICE" ]; then
  cp "$SERVICE" "$WORK/"
  SERVICE_EXE="$WORK/$(basename "$SERVICE")"
  check "log service registers itself" run "$SERVICE_EXE" /regserver "--output=Z:$SERVICE_LOG"
  # The server COM started from our folder must not outlive it: wine does not always end a server
  # whose last client has gone, and a later client in the prefix would reach one writing into
  # nothing. Stopped within the prefix by its image name (the COM tests run one at a time, so no
  # other test has one running).
  unregister() {
    run "$SERVICE_EXE" /unregserver >/dev/null 2>&1
    run taskkill /F /IM "$(basename "$SERVICE_EXE")" >/dev/null 2>&1 || true
  }
  trap 'unregister; cleanup' EXIT
fi

# --- the controller DLL exports its 44 entry points by their plain names ---
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  # In the C locale: the table's heading is looked for, and a translated objdump words it otherwise.
  LC_ALL=C x86_64-w64-mingw32-objdump -p "$DLL_SRC" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -oP '^\t\[ *[0-9]+\] \K\S+$' >"$WORK/exports"
  check "Controller.dll exports 44 names" [ "$(wc -l <"$WORK/exports")" = 44 ]
  check "the names are plain (no decoration)" bash -c "! grep -q '@' '$WORK/exports'"
  check "robot_run is among them" grep -qx robot_run "$WORK/exports"
fi

# --- the self-test ---
(cd "$WORK" && run "$EXE" -TEST -CONSOLE >"$WORK/test.out" 2>"$WORK/test.err"); rc=$?
check "self-test exits 0" [ "$rc" = 0 ]
check "suite reported passed" out_has "$WORK/test.out" "Тест работы программы: AllTest: passed"
check "closing line" grep -q "^1 passed, 0 failed" "$WORK/test.out"
check "the log lies beside the executable" [ -s "$LOG" ]
check "log holds the start" log_has "Инициализация управления роботом"
check "log holds the finish" log_has "Уже финализировано"
check "Controller.dll loaded" log_has "Инициализация библиотеки \""
bound=$(grep -cF -- "$(to_ansi "\" из модуля \"")" "$LOG")
check "all 44 entry points bound (found $bound)" [ "$bound" = 44 ]
log_lacks() { ! log_has "$1"; }
check "no entry point missing" log_lacks "\" не получен. Модуль \""

# The log's messages, apart from time, folders, handles and the controller thread's own lines
# (how many steps it takes before the test's tear-down unloads it is not fixed), in order.
python3 - "$LOG" "$EXPECTED" "$CODEPAGE" "$WORK" >"$WORK/compare.txt" <<'PY'
import re, sys
log, expected, codepage, work = sys.argv[1:5]
def lines_of(raw):
    out = []
    for line in raw.splitlines():
        text = line[24:] if re.match(r"\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d:\d{3} ", line) else line
        if text.startswith("Non: "):
            continue
        text = re.sub(r'"[A-Za-z]:\\[^"]*\\([^"\\]*)"', r'"<DIR>\\\1"', text)
        text = re.sub(r"Handle=\d+", "Handle=<H>", text)
        out.append(text)
    return out
got = lines_of(open(log, "rb").read().decode(codepage))
want = lines_of(open(expected, encoding="utf-8").read().encode(codepage, "replace").decode(codepage))
want = [w for w in want if w and not w.startswith("#")]
if got != want:
    import difflib
    print("\n".join(difflib.unified_diff(want, got, "expected", "log", lineterm="")))
    sys.exit(1)
PY
rc=$?
check "log lines as expected" [ "$rc" = 0 ]
[ "$rc" = 0 ] || head -40 "$WORK/compare.txt"

# --- the log service received the registration and every line ---
# Every line of the file, by its message text, reached the service as a ToLog call of the client
# that registered first.
service_has_every_line() {
  python3 - "$LOG" "$SERVICE_LOG" "$CODEPAGE" <<'PY'
import sys
log, service, codepage = sys.argv[1:4]
lines = [l.split(": ", 1)[1] for l in open(log, "rb").read().decode(codepage).splitlines() if ": " in l]
calls = [c.split("\t") for c in open(service, encoding="utf-8").read().splitlines()]
registered = [c for c in calls if c[0] == "RegisterClient"]
if not registered:
    sys.exit("no RegisterClient")
def unescape(field):
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out.append({"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)
texts = [unescape(c[4]).encode(codepage, "replace").decode(codepage) for c in calls if c[0] == "ToLog" and len(c) == 5]
missing = [l for l in lines if l not in texts]
if missing:
    sys.exit("%d of %d lines not received, the first: %s" % (len(missing), len(lines), missing[0]))
PY
}
if [ -n "$SERVICE" ]; then
  check "the log service wrote what it received" wait_for 20 test -s "$SERVICE_LOG"
  check "the service got RegisterClient" grep -q "^RegisterClient" "$SERVICE_LOG"
  # The service may still be writing the last calls when the program has ended.
  wait_for 20 service_has_every_line
  check "the service got every line of the log file" service_has_every_line
fi

# --- a second instance ---
run "$HOLD" ZE_Dadadi "$WORK/ready" "$WORK/stop" &
PIDS+=($!)
check "a first instance holds the mutex" wait_for 60 grep -qx held "$WORK/ready"
rm -f "$LOG"
# Without a display the message goes to standard error (with one it is a message box:
# tests/win32ui/windowed.sh).
(cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY "$WINE_RUN" "$EXE" -TEST -CONSOLE >"$WORK/second.out" 2>"$WORK/second.err"); rc=$?
check "second instance with -TEST: exit 1" [ "$rc" = 1 ]
check "second instance: the already-running message" out_has "$WORK/second.err" "Программа 'ZE_DaDadi' уже запущенна!"
check "second instance: captioned with the default title" out_has "$WORK/second.err" "Ze_dadadi: "
check "second instance: the self-test did not run" grep -q "the self-test did not run" "$WORK/second.err"
check "second instance: no test reported" bash -c "! grep -q passed '$WORK/second.out'"
check "second instance: no log" [ ! -e "$LOG" ]
(cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY "$WINE_RUN" "$EXE" >/dev/null 2>"$WORK/second_plain.err"); rc=$?
check "second instance without -TEST: exit 0" [ "$rc" = 0 ]
check "second instance without -TEST: the message" out_has "$WORK/second_plain.err" "уже запущенна"
touch "$WORK/stop"
wait "${PIDS[-1]}" 2>/dev/null

# --- what it answers at once, and a windowed start without a display ---
(cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY "$WINE_RUN" "$EXE" >/dev/null 2>"$WORK/plain.err"); rc=$?
check "without -TEST and without a display: exit 1" [ "$rc" = 1 ]
check "without -TEST and without a display: says so" grep -q "no display can be opened" "$WORK/plain.err"
out=$(run "$EXE" --version 2>/dev/null | tr -d '\r'); rc=$?
check "--version: exit 0" [ "$rc" = 0 ]
check "--version: the version" grep -qx "ZE_Dadadi [0-9][0-9.]*" <<<"$out"
out=$(run "$EXE" --help 2>/dev/null | tr -d '\r'); rc=$?
check "--help: exit 0" [ "$rc" = 0 ]
check "--help: names Controller.dll beside the program" grep -q "^Controller library: .*\\\\Controller.dll$" <<<"$out"

# A missing controller library: the self-test fails, naming the path, and the loader's error is logged.
rm -f "$LOG"
(cd "$WORK" && ZE_DADADI_CONTROLLER='C:\no\such\folder\Controller.dll' run "$EXE" -TEST -CONSOLE >"$WORK/missing.out" 2>"$WORK/missing.err"); rc=$?
check "missing library: exit 1" [ "$rc" = 1 ]
check "missing library: the test fails" grep -q "^0 passed, 1 failed" "$WORK/missing.out"
check "missing library: the failure names the path" grep -qF 'AllTest: failed: The controller library "C:\no\such\folder\Controller.dll" cannot be loaded' "$WORK/missing.out"
check "missing library: the loader's error in the log" log_has "Не правильное значение Handle=0 Error="
check "missing library: said in words" grep -q "cannot be loaded: error [0-9]*, " "$WORK/missing.err"
exit $FAILED
