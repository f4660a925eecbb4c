#!/usr/bin/env bash
# `cmake --install` into a prefix of its own (not the one the build was configured with), which is
# then made read-only, and the installed program run from elsewhere as a user runs it, under Xvfb
# with a session bus of its own: it runs the robot on the installed simulated library, found from
# where the program is, the bus starts the installed log service, the log goes to the user's state
# folder, and nothing in the prefix changes. Root may write where the write bits say no, so the
# prefix is compared before and after rather than trusted to refuse.
# Usage: installed.sh BUILD_DIR LIBDIR SOURCE_DIR VERSION (LIBDIR as configured, relative to the
# prefix).
set -u
BUILD="$1"
LIBDIR="$2"
SOURCE_DIR="$3"
VERSION="$4"
WORK=$(mktemp -d /tmp/ze_install.XXXXXX)
PREFIX="$WORK/usr"
PIDS=()
FAILED=0

cleanup() {
  for p in "${PIDS[@]}"; do { kill -9 "$p"; wait "$p"; } 2>/dev/null; done
  chmod -R u+w "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "$0")/../shell_checks.sh"

# Every entry of the prefix with its kind, mode, size and content.
snapshot() {
  (cd "$PREFIX" && find . -printf '%p %y %m %s %T@ %C@ %l\n' | LC_ALL=C sort
   find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)
}

# ---- what is installed
if ! cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.out" 2>&1; then
  cat "$WORK/install.out"
  fail "cmake --install"
  exit 1
fi
ok "cmake --install"

expected=$(LC_ALL=C sort <<EOF2
./bin/ZE_Dadadi
./bin/ulm-logsystem
./$LIBDIR/ze-dadadi/libController.so
./lib/systemd/user/ulm-logsystem.service
./share/applications/ZE_Dadadi.desktop
./share/dbus-1/services/ULM_LogSystem.Service_Config.service
./share/dbus-1/services/ULM_LogSystem.Service_Info.service
./share/dbus-1/services/ULM_LogSystem.Service_Work.service
./share/doc/ze-dadadi/README.md.gz
./share/doc/ze-dadadi/changelog.Debian.gz
./share/doc/ze-dadadi/changelog.gz
./share/doc/ze-dadadi/copyright
./share/icons/hicolor/48x48/apps/ze-dadadi.png
./share/icons/hicolor/scalable/apps/ze-dadadi.svg
./share/lintian/overrides/ze-dadadi
./share/man/man1/ZE_Dadadi.1.gz
./share/man/man1/ulm-logsystem.1.gz
./share/metainfo/org.example.ze_dadadi.metainfo.xml
EOF2
)
installed=$(cd "$PREFIX" && find . ! -type d | LC_ALL=C sort)
check "installed files are these and no others" [ "$installed" = "$expected" ]
[ "$installed" = "$expected" ] || diff <(echo "$expected") <(echo "$installed")

check "desktop entry valid" desktop-file-validate "$PREFIX/share/applications/ZE_Dadadi.desktop"
check "AppStream metainfo valid" appstreamcli validate --no-net \
  "$PREFIX/share/metainfo/org.example.ze_dadadi.metainfo.xml"
metainfo_launches_entry() {
  grep -qF '<launchable type="desktop-id">ZE_Dadadi.desktop</launchable>' \
    "$PREFIX/share/metainfo/org.example.ze_dadadi.metainfo.xml"
}
check "AppStream metainfo launches the installed desktop entry" metainfo_launches_entry
# The copyright file's licence is LICENSE's text, unindented as that format indents it.
DOC="$PREFIX/share/doc/ze-dadadi"
licence_shipped() {
  cmp -s <(sed -n '/^Permission is hereby granted/,$p' "$SOURCE_DIR/LICENSE" | sed 's/^$/./') \
    <(sed -n '/^ Permission is hereby granted/,$p' "$DOC/copyright" | sed 's/^ //')
}
check "copyright file carries the licence of LICENSE" licence_shipped
check "copyright file in the machine-readable format" \
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$DOC/copyright"
check "Debian changelog names the version $VERSION-1" \
  grep -q "^ze-dadadi ($VERSION-1) " <(zcat "$DOC/changelog.Debian.gz")
check "PNG icon 48 x 48" grep -q "PNG image data, 48 x 48" <<<"$(file "$PREFIX/share/icons/hicolor/48x48/apps/ze-dadadi.png")"

# A page that groff warns about shows broken in man.
man_clean() { [ -z "$(zcat "$1" | groff -k -man -Tutf8 -ww -z 2>&1)" ]; }
for page in ZE_Dadadi.1 ulm-logsystem.1; do
  check "manual page $page renders without warnings" man_clean "$PREFIX/share/man/man1/$page.gz"
done

LOGSYSTEM="$PREFIX/bin/ulm-logsystem"
for role in Info Config Work; do
  check "D-Bus service file $role starts the installed service" \
    grep -qx "Exec=$LOGSYSTEM" "$PREFIX/share/dbus-1/services/ULM_LogSystem.Service_$role.service"
done
UNIT="$PREFIX/lib/systemd/user/ulm-logsystem.service"
check "systemd unit starts the installed service" grep -qx "ExecStart=$LOGSYSTEM" "$UNIT"
check "systemd unit verifies" env MANPATH="$PREFIX/share/man" XDG_RUNTIME_DIR="$WORK" \
  systemd-analyze verify --user "$UNIT"
# Without a user manager running, the unit file is rated on its own (--offline).
# The line is read in the C locale: systemd words it in the user's language otherwise (and
# draws its arrow as "->" there).
exposure=$(LC_ALL=C XDG_RUNTIME_DIR="$WORK" systemd-analyze security --user --offline=true "$UNIT" 2>&1 |
  sed -n 's/^\(→\|->\) Overall exposure level for .*: \([0-9.]*\) .*/\2/p')
echo "systemd unit's exposure: ${exposure:-none given}"
exposure_low() { [ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 3.0) }'; }
check "systemd unit sandboxed: exposure 3.0 or lower" exposure_low

# ---- installed elsewhere than configured, it finds its parts from where it is: the self-test
# binds the installed library, which nothing names, and the log stays out of bin/ although
# bin/ can still be written to
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")
check "installed to another prefix than the configured one ($configured)" [ "$configured" != "$PREFIX" ]
LIBRARY="$PREFIX/$LIBDIR/ze-dadadi/libController.so"
RELOCATED="$WORK/relocated"
mkdir -p "$RELOCATED/home" "$RELOCATED/run" "$RELOCATED/cwd"
chmod 700 "$RELOCATED/run"
relocated() {
  (cd "$RELOCATED/cwd" &&
   env -u ZE_DADADI_CONTROLLER -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
     HOME="$RELOCATED/home" XDG_STATE_HOME="$RELOCATED/state" XDG_RUNTIME_DIR="$RELOCATED/run" \
     ZE_DADADI_RUNTIME_DIR="$RELOCATED/run" ZE_CONTROLLER_REALTIME=0 "$PREFIX/bin/ZE_Dadadi" "$@")
}
RELOCATED_LOG="$RELOCATED/state/ZE_Dadadi/ZE_Dadadi.log"
out=$(relocated --help 2>&1)
check "--help: the installed library" grep -qxF "Controller library: $LIBRARY" <<<"$out"
check "--help: the log in the user's state folder" grep -qxF "Log file: $RELOCATED_LOG" <<<"$out"
out=$(relocated -TEST -CONSOLE 2>"$WORK/relocated.err"); rc=$?
check "-TEST -CONSOLE: exit 0" [ "$rc" = 0 ]
check "-TEST -CONSOLE: the test passed" grep -qx "1 passed, 0 failed" <<<"$out"
check "-TEST -CONSOLE: robot_run bound from the installed library" \
  grep -qF "Адрес процедуры \"robot_run\" из модуля \"$LIBRARY\" получен" "$RELOCATED_LOG"
check "-TEST -CONSOLE: no log in bin/" [ ! -e "$PREFIX/bin/ZE_Dadadi.log" ]
check "-TEST -CONSOLE: nothing written into the working folder" [ -z "$(ls -A "$RELOCATED/cwd")" ]

# ---- the installed program, run as a user runs it
chmod -R a-w "$PREFIX"
snapshot >"$WORK/before"

export HOME="$WORK/home"
export XDG_STATE_HOME="$WORK/state"
export XDG_RUNTIME_DIR="$WORK/run"
# The lock follows the user, not XDG_RUNTIME_DIR; this keeps it apart from other runs of the user's.
export ZE_DADADI_RUNTIME_DIR="$XDG_RUNTIME_DIR"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$WORK/cwd"
chmod 700 "$XDG_RUNTIME_DIR"
export ZE_CONTROLLER_REALTIME=1
unset ZE_DADADI_CONTROLLER QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

# A session bus whose only service folder is the installed one.
cat >"$WORK/bus.conf" <<EOF2
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$WORK/run</listen>
  <servicedir>$PREFIX/share/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF2
dbus-daemon --config-file="$WORK/bus.conf" --nofork --nosyslog --print-address=3 \
  3>"$WORK/bus.address" >"$WORK/bus.out" 2>"$WORK/bus.err" &
PIDS+=($!)
wait_for 10 test -s "$WORK/bus.address"
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$WORK/bus.address")
export DBUS_SESSION_BUS_ADDRESS

start_xvfb

STATE_LOG="$XDG_STATE_HOME/ZE_Dadadi/ZE_Dadadi.log"
# Wherever the log went, the robot's steps show in it.
run_lines_logged() {
  grep -qsF "run ms=" "$STATE_LOG" && return 0
  find "$WORK" -name 'ZE_Dadadi.log' -exec grep -qF "run ms=" {} \; -print 2>/dev/null | grep -q .
}

cd "$WORK/cwd"
"$PREFIX/bin/ZE_Dadadi" >"$WORK/app.out" 2>"$WORK/app.err" &
APP=$!
PIDS+=($APP)
check "the robot runs on the installed library (run lines logged)" wait_for 60 run_lines_logged
check "the bus started the installed log service" \
  wait_for 10 grep -qF "Successfully activated service 'ULM_LogSystem.Service_Work'" "$WORK/bus.err"
# It ends with its bus; it is ended with the rest all the same.
service=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:ULM_LogSystem.Service_Work 2>/dev/null |
  awk '/uint32/ {print $2}')
[ -n "$service" ] && PIDS+=("$service")
kill -TERM "$APP"
wait_exit "$APP" 30; rc=$?
check "SIGTERM: exit 0" [ "$rc" = 0 ]
cd /

check "log in \$XDG_STATE_HOME/ZE_Dadadi/" grep -qF "run ms=" "$STATE_LOG"
snapshot >"$WORK/after"
check "nothing in the prefix changed" cmp -s "$WORK/before" "$WORK/after"
cmp -s "$WORK/before" "$WORK/after" || diff "$WORK/before" "$WORK/after" | head -20
check "nothing written into the working folder" [ -z "$(ls -A "$WORK/cwd")" ]

if [ "$FAILED" != 0 ]; then
  echo "--- program's error output"; tail -20 "$WORK/app.err"
  echo "--- bus"; tail -20 "$WORK/bus.err"
fi
exit $FAILED
