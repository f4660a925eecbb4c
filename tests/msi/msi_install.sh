#!/usr/bin/env bash
# The Windows installer under wine, in a prefix of this test's own: built with wixl for the
# project's version (twice) and for a newer one, its tables read with msiinfo; then installed per
# user, the installed program run (its self-test, its controller library, its log service reached
# by COM), replaced by the other build of its version, upgraded in place, removed; and installed,
# run and removed per machine.
# Usage: msi_install.sh MAKE_MSI VERSION ZE_Dadadi.exe Controller.dll ulm-logsystem.exe
set -u
MAKE_MSI="$1" VERSION="$2" EXE="$3" DLL="$4" SERVICE="$5"
HERE="$(cd "$(dirname "$0")" && pwd)"
for tool in wixl msiinfo icotool wine wineboot wineserver python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/setup installs it)"; exit 77; }
done
WORK=$(mktemp -d /tmp/ze_msi.XXXXXX)
PIDS=()
FAILED=0
SERVER_PID=""
source "$HERE/../shell_checks.sh"

export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all
# Nothing here opens a window: the prefix's desktop stays off the display other tests drive.
unset DISPLAY WAYLAND_DISPLAY
# No Mono or Gecko installers, and no desktop entries in the real home for the Start menu's links.
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
unset ZE_DADADI_CONTROLLER
export ZE_CONTROLLER_STEPS=3 ZE_CONTROLLER_REALTIME=0

# The prefix's wine server is one of ours, started in the foreground so that its process id is
# known; stopping it ends every program of the prefix.
start_server() {
  wineserver -f -p >/dev/null 2>&1 &
  SERVER_PID=$!
}
stop_server() {
  [ -n "$SERVER_PID" ] || return 0
  wineserver -k >/dev/null 2>&1 || true
  wait_exit "$SERVER_PID" 20 >/dev/null 2>&1
  SERVER_PID=""
}
cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  stop_server
  rm -rf "$WORK"
}
trap cleanup EXIT

# The log's code page, as tests/windows/selftest.sh explains: 1251 under a Russian locale, else UTF-8.
locale_name="${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}"
case "$locale_name" in
  ru_RU*|ru_UA*|be_BY*|uk_UA*|bg_BG*|sr_RS*) CODEPAGE=cp1251 ;;
  *) CODEPAGE=utf-8 ;;
esac

# --- the packages ---
# The newer one is the next patch version, from the same programs.
IFS=. read -r major minor patch <<<"$VERSION"
NEWER="$major.$minor.$((patch + 1))"
OLD_MSI="$WORK/ze-dadadi-$VERSION-x64.msi"
NEW_MSI="$WORK/ze-dadadi-$NEWER-x64.msi"
check "wixl builds the package" bash "$MAKE_MSI" "$OLD_MSI" "$VERSION" "$EXE" "$DLL" "$SERVICE"
check "wixl builds a newer one" bash "$MAKE_MSI" "$NEW_MSI" "$NEWER" "$EXE" "$DLL" "$SERVICE"
REBUILT_MSI="$WORK/rebuilt/ze-dadadi-$VERSION-x64.msi"
check "and another build of this version" bash "$MAKE_MSI" "$REBUILT_MSI" "$VERSION" "$EXE" "$DLL" "$SERVICE"
[ -s "$OLD_MSI" ] && [ -s "$NEW_MSI" ] && [ -s "$REBUILT_MSI" ] || exit 1
check "the package's tables" python3 "$HERE/msi_tables.py" "$OLD_MSI" "$VERSION"
check "the newer package's tables" python3 "$HERE/msi_tables.py" "$NEW_MSI" "$NEWER"
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }
check "both packages share the upgrade code" [ "$(property "$OLD_MSI" UpgradeCode)" = "$(property "$NEW_MSI" UpgradeCode)" ]
OLD_PRODUCT="ZE_Dadadi $VERSION $(property "$OLD_MSI" ProductCode)"
NEW_PRODUCT="ZE_Dadadi $NEWER $(property "$NEW_MSI" ProductCode)"
REBUILT_PRODUCT="ZE_Dadadi $VERSION $(property "$REBUILT_MSI" ProductCode)"
check "each package is a product of its own" \
  [ "$(printf '%s\n' "$OLD_PRODUCT" "$NEW_PRODUCT" "$REBUILT_PRODUCT" | sort -u | wc -l)" = 3 ]

# --- a fresh prefix ---
mkdir -p "$WINEPREFIX"
start_server
wineboot -i >/dev/null 2>&1
# A COM class registered in the session that made the prefix gets its server started, but the
# client never gets the object (wine 8): the rest runs in a session of its own.
stop_server
check "a fresh wine prefix" test -f "$WINEPREFIX/system.reg"
start_server

IFS='|' read -r LOCALAPPDATA PROGRAMFILES < <(LC_ALL=C wine cmd /c 'echo %LOCALAPPDATA%^|%ProgramW6432%' 2>/dev/null | tr -d '\r')
# Paths between the two systems as a fresh prefix maps them: C: is its drive_c, Z: the root.
unix_path() { local p="${1#[Cc]:\\}"; echo "$WINEPREFIX/drive_c/${p//\\//}"; }
windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }
msiexec() { wine msiexec "$@" /qn >/dev/null 2>&1; }

CLASS_KEYS=(ULM_LogSystem.Service_Info ULM_LogSystem.Service_Config ULM_LogSystem.Service_Work
  'CLSID\{4C4FDD96-AB9A-42D9-9276-EC6C4C530EA4}' 'CLSID\{9EE30A08-DF5F-4D44-9858-2912D6E6C232}'
  'CLSID\{444AFA8E-1BD5-4EBF-B02A-2A2368E2F502}')
# classes ROOT SERVER: the log service's keys under ROOT, one "key<TAB>default value" line each,
# sorted, the root cut off and the server's path SERVER (quoted or not) written as <SERVER>.
classes() {
  local key queries=""
  # One command prompt for the six queries: each program wine starts costs its start-up.
  for key in "${CLASS_KEYS[@]}"; do queries+="reg query $1\\$key /s & "; done
  LC_ALL=C wine cmd /c "${queries% & }" 2>/dev/null |
    python3 -c '
import sys
server = sys.argv[1]
lines, key = [], None
for line in sys.stdin.read().replace("\r", "").split("\n"):
    if line.startswith("HKEY_"):
        key = line.split("\\", 1)[1]
        for prefix in ("Software\\Classes\\", "SOFTWARE\\Classes\\"):
            if key.startswith(prefix):
                key = key[len(prefix):]
    elif "    REG_SZ    " in line and key:
        # Only default values are written to these keys (and only they are looked at).
        value = line.split("    REG_SZ    ", 1)[1].strip()
        if server and value.strip("\"").lower() == server.lower():
            value = "<SERVER>"
        lines.append(key + "\t" + value)
print("\n".join(sorted(lines)))
' "${2:-}"
}
no_classes() {
  local found
  found=$(classes "$1") || return 1
  [ -z "$found" ] || { echo "$found"; return 1; }
}

# products: "name version product-code" of each entry of the installed programs' lists that
# names ZE_Dadadi.
products() {
  LC_ALL=C wine cmd /c 'reg query HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall /s & reg query HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall /s' 2>/dev/null |
    python3 -c '
import sys
entries, current = [], None
for line in sys.stdin.read().replace("\r", "").split("\n"):
    if line.startswith("HKEY_"):
        current = {"code": line.rsplit("\\", 1)[-1]}
        entries.append(current)
    elif current is not None and "REG_" in line:
        name, _, value = line.strip().partition("    ")
        current[name] = value.split("    ", 1)[-1].strip() if "    " in value else ""
for e in entries:
    if e.get("DisplayName") == "ZE_Dadadi":
        print(e["DisplayName"], e.get("DisplayVersion", ""), e["code"])
'
}

no_products() {
  local found
  found=$(products) || return 1
  [ -z "$found" ] || { echo "$found"; return 1; }
}

# shortcut_of EXE_WINDOWS_PATH: that the one Start-menu link of ZE_Dadadi names the program, the
# install folder as its working folder, and an icon that is there.
shortcut_of() {
  local links=() exe="$1" target folder icon
  mapfile -t links < <(find "$WINEPREFIX/drive_c" -name ZE_Dadadi.lnk -path '*Start Menu/Programs/*')
  [ ${#links[@]} = 1 ] || { echo "links: ${links[*]}"; return 1; }
  { read -r target; read -r folder; read -r icon; } < <(python3 "$HERE/lnk_target.py" "${links[0]}")
  [ "${target,,}" = "${exe,,}" ] || { echo "target: $target"; return 1; }
  [ "${folder%\\}" = "${exe%\\*}" ] || { echo "working folder: $folder"; return 1; }
  [ -s "$(unix_path "${icon%,*}")" ] || { echo "icon: $icon"; return 1; }
}
no_shortcut() { [ -z "$(find "$WINEPREFIX/drive_c" -name ZE_Dadadi.lnk)" ]; }

# installed_files DIR: the files under DIR, relative, sorted.
installed_files() { (cd "$1" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
PACKAGE_FILES="Controller.dll LICENSE.txt README.txt ZE_Dadadi.exe ulm-logsystem.exe "
# only_user_files DIR: nothing left under DIR but what the program wrote (its log).
only_user_files() {
  local left
  left=$(installed_files "$1" | sed -E 's/ZE_Dadadi\.log(\.old)? //g')
  [ -z "$left" ] || { echo "left under $1: $left"; return 1; }
}

# prefix_pids PATTERN: this prefix's processes whose command line has PATTERN.
prefix_pids() {
  local p
  for p in $(pgrep -f -- "$1"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
no_service_running() { [ -z "$(prefix_pids 'ulm-logsystem\.exe')" ]; }

# selftest INSTALL_WIN: the installed program's self-test on the console, run from elsewhere,
# passes and binds the installed library; its log is beside it or in the user's state folder.
selftest_passes() {
  local dir="$1" out="$WORK/selftest.out" log
  (cd "$WORK" && wine "$dir\\ZE_Dadadi.exe" -TEST -CONSOLE >"$out" 2>"$WORK/selftest.err"); local rc=$?
  [ "$rc" = 0 ] || { echo "self-test ended with $rc"; cat "$out" "$WORK/selftest.err"; return 1; }
  grep -q "^1 passed, 0 failed" "$out" || { cat "$out"; return 1; }
  for log in "$(unix_path "$dir")/ZE_Dadadi.log" "$(unix_path "$LOCALAPPDATA")/ZE_Dadadi/ZE_Dadadi.log"; do
    [ -s "$log" ] && break
  done
  [ -s "$log" ] || { echo "no log beside $dir or in the user's state folder"; return 1; }
  python3 - "$log" "$CODEPAGE" "$dir\\Controller.dll" <<'PY' || return 1
import sys
log, codepage, library = sys.argv[1:4]
text = open(log, "rb").read().decode(codepage, "replace")
if 'Инициализация библиотеки "%s"' % library not in text:
    sys.exit("%s does not say that %s was loaded" % (log, library))
PY
}

# --- what `ulm-logsystem /regserver` writes for the current user ---
mkdir -p "$WORK/regserver"
cp "$SERVICE" "$WORK/regserver/ulm-logsystem.exe"
REG_SERVER=$(windows_path "$WORK/regserver/ulm-logsystem.exe")
check "the log service registers itself" wine "$WORK/regserver/ulm-logsystem.exe" /regserver
classes 'HKCU\Software\Classes' "$REG_SERVER" >"$WORK/regserver.keys"
check "it wrote fifteen values" [ "$(wc -l <"$WORK/regserver.keys")" = 15 ]
check "and unregisters itself" wine "$WORK/regserver/ulm-logsystem.exe" /unregserver
check "no classes left for the user" no_classes 'HKCU\Software\Classes'
check "no classes left in the class root" no_classes HKCR

# --- per user ---
USER_DIR="$LOCALAPPDATA\\Programs\\ZE_Dadadi"
USER_UNIX=$(unix_path "$USER_DIR")
check "per-user install: msiexec /i succeeds" msiexec /i "$(windows_path "$OLD_MSI")"
check "per-user install: the files in %LOCALAPPDATA%\\Programs\\ZE_Dadadi" \
  [ "$(installed_files "$USER_UNIX")" = "$PACKAGE_FILES" ]
check "per-user install: the licence" cmp -s "$USER_UNIX/LICENSE.txt" "$HERE/../../LICENSE"
check "per-user install: one product, this version" [ "$(products)" = "$OLD_PRODUCT" ]
check "per-user install: the Start-menu shortcut names the installed program" shortcut_of "$USER_DIR\\ZE_Dadadi.exe"
# Wine's class root shows the machine's classes only, and its installer writes the class-root
# values there; Windows writes them to HKCU\Software\Classes in a per-user install.
classes HKCR "$USER_DIR\\ulm-logsystem.exe" >"$WORK/installed.keys"
check "per-user install: the classes are the ones /regserver writes, naming the installed service" \
  diff "$WORK/regserver.keys" "$WORK/installed.keys"

# The installed program reaches the installed service by COM: the service's lines go to a file
# of ours (its --output, added to the command as installed, as /regserver records it).
SERVICE_LOG="$WORK/service.log"
for key in "${CLASS_KEYS[@]:3}"; do
  server=$(LC_ALL=C wine reg query "HKCR\\$key\\LocalServer32" /ve 2>/dev/null | tr -d '\r' |
    sed -n 's/^ .*    REG_SZ    //p')
  wine reg add "HKCR\\$key\\LocalServer32" /ve /d "$server --output=$(windows_path "$SERVICE_LOG")" /f >/dev/null 2>&1
done
check "per-user install: the installed self-test passes with the installed Controller.dll" selftest_passes "$USER_DIR"
service_heard() {
  [ -s "$SERVICE_LOG" ] || { echo "the service wrote nothing"; return 1; }
  python3 - "$SERVICE_LOG" "$USER_DIR\\Controller.dll" <<'PY'
import sys
service, library = sys.argv[1:3]
calls = [line.split("\t") for line in open(service, encoding="utf-8").read().splitlines()]
if not any(c[0] == "RegisterClient" and c[-1] == "ZE_Dadadi" for c in calls):
    sys.exit("no RegisterClient of ZE_Dadadi")
if not any(c[0] == "ToLog" and library.replace("\\", "\\\\") in c[-1] for c in calls):
    sys.exit("no line naming " + library)
PY
}
# The server may still be writing when the program has ended; the reason is said when it never does.
service_heard_soon() { wait_for 20 service_heard || service_heard; }
check "per-user install: the log service started by COM heard the program" service_heard_soon
# COM ends the server once its client has gone; the upgrade must not meet it running.
if ! wait_for 20 no_service_running; then
  fail "the log service ended after its client"
  for p in $(prefix_pids 'ulm-logsystem\.exe'); do kill -9 "$p" 2>/dev/null; done
fi
LOG_BEFORE=$(md5sum <"$USER_UNIX/ZE_Dadadi.log")

# --- another build of the same version over it: it replaces the first ---
check "same version: msiexec /i succeeds" msiexec /i "$(windows_path "$REBUILT_MSI")"
check "same version: one product, the new build" [ "$(products)" = "$REBUILT_PRODUCT" ]
check "same version: the files" [ "$(installed_files "$USER_UNIX" | sed 's/ZE_Dadadi\.log //')" = "$PACKAGE_FILES" ]

# --- the newer version over it ---
check "upgrade: msiexec /i succeeds" msiexec /i "$(windows_path "$NEW_MSI")"
check "upgrade: one product, the newer version" [ "$(products)" = "$NEW_PRODUCT" ]
check "upgrade: the same files in the same folder" \
  [ "$(installed_files "$USER_UNIX" | sed 's/ZE_Dadadi\.log //')" = "$PACKAGE_FILES" ]
check "upgrade: the newer version's files" grep -qx "ZE_Dadadi $NEWER" "$USER_UNIX/README.txt"
check "upgrade: the user's log kept" [ "$(md5sum <"$USER_UNIX/ZE_Dadadi.log")" = "$LOG_BEFORE" ]
check "upgrade: the shortcut" shortcut_of "$USER_DIR\\ZE_Dadadi.exe"
classes HKCR "$USER_DIR\\ulm-logsystem.exe" >"$WORK/upgraded.keys"
check "upgrade: the classes as installed" diff "$WORK/regserver.keys" "$WORK/upgraded.keys"

# --- removed ---
check "per-user removal: msiexec /x succeeds" msiexec /x "$(windows_path "$NEW_MSI")"
check "per-user removal: no file of the package left" only_user_files "$USER_UNIX"
check "per-user removal: the user's log kept" [ "$(md5sum <"$USER_UNIX/ZE_Dadadi.log")" = "$LOG_BEFORE" ]
check "per-user removal: no product" no_products
check "per-user removal: no shortcut" no_shortcut
check "per-user removal: no classes in the class root" no_classes HKCR
check "per-user removal: no classes for the user" no_classes 'HKCU\Software\Classes'

# --- per machine ---
MACHINE_DIR="$PROGRAMFILES\\ZE_Dadadi"
MACHINE_UNIX=$(unix_path "$MACHINE_DIR")
check "per-machine install: msiexec /i ALLUSERS=1 succeeds" \
  msiexec /i "$(windows_path "$NEW_MSI")" ALLUSERS=1
check "per-machine install: the files in Program Files" [ "$(installed_files "$MACHINE_UNIX")" = "$PACKAGE_FILES" ]
check "per-machine install: one product" [ "$(products)" = "$NEW_PRODUCT" ]
check "per-machine install: the shortcut names the installed program" shortcut_of "$MACHINE_DIR\\ZE_Dadadi.exe"
classes 'HKLM\Software\Classes' "$MACHINE_DIR\\ulm-logsystem.exe" >"$WORK/machine.keys"
check "per-machine install: the machine's classes, naming the installed service" \
  diff "$WORK/regserver.keys" "$WORK/machine.keys"
check "per-machine install: the installed self-test passes" selftest_passes "$MACHINE_DIR"
# Wine's installer takes the installed product's context only from ALLUSERS (Windows finds it).
check "per-machine removal: msiexec /x ALLUSERS=1 succeeds" \
  msiexec /x "$(windows_path "$NEW_MSI")" ALLUSERS=1
check "per-machine removal: no file of the package left" only_user_files "$MACHINE_UNIX"
check "per-machine removal: no product" no_products
check "per-machine removal: no shortcut" no_shortcut
check "per-machine removal: no classes" no_classes HKCR
exit $FAILED
