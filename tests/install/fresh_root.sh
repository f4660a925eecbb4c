#!/usr/bin/env bash
# The package on a machine that has never seen it: a fresh Debian root of this machine's release
# (mmdebstrap, apt and nothing more, from this machine's package sources) gets it with
# `apt-get install ./…deb` and no recommended packages, so what the program needs at run time must
# come through Depends. Then, as an ordinary user in that root: the self-test on the console, and
# the program under Xvfb with its windows shown, on the installed simulated library.
# Usage: fresh_root.sh DEB. Needs root (chroot, mounts); says why and passes when it cannot run.
set -u
DEB="$1"
WORK=$(mktemp -d /tmp/ze_fresh.XXXXXX)
ROOT="$WORK/root"
PIDS=()
FAILED=0

cleanup() {
  for p in "${PIDS[@]}"; do { kill -9 "$p"; wait "$p"; } 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "$0")/../shell_checks.sh"

skip() { echo "skip: fresh root: $*"; exit 0; }
[ "$(id -u)" = 0 ] || skip "needs root to make the root and chroot into it"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (scripts/setup installs it)"
unshare --mount true 2>/dev/null || skip "no mount namespace may be made here"
SOURCES=/etc/apt/sources.list.d/debian.sources
[ -f "$SOURCES" ] || SOURCES=/etc/apt/sources.list
CODENAME=$(. /etc/os-release && echo "$VERSION_CODENAME")

# The user is made before the package comes, as on a machine where people already work.
if ! mmdebstrap --variant=apt --mode=root --quiet --dpkgopt=force-unsafe-io \
    --customize-hook='chroot "$1" useradd --create-home --shell /bin/sh tester' \
    --customize-hook="copy-in $DEB /tmp" \
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/$(basename "$DEB")" \
    --customize-hook='rm -f "$1"/tmp/*.deb' \
    "$CODENAME" "$ROOT" "$SOURCES" >"$WORK/mmdebstrap.out" 2>&1; then
  tail -30 "$WORK/mmdebstrap.out"
  fail "a fresh root with the package installed by apt-get install ./$(basename "$DEB")"
  exit 1
fi
ok "apt-get install ./$(basename "$DEB") into a fresh root, no recommended packages"
# What runs below must owe nothing to a recommended package.
not_in_root() { ! chroot "$ROOT" dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
for p in qt6-translations-l10n dbus-user-session; do
  check "the fresh root lacks the recommended $p" not_in_root "$p"
done

# in_root COMMAND...: runs as the user tester in the fresh root, with /dev and /proc of its own
# mount namespace and nothing of this environment but the display. The process keeps its id
# through every exec, so it can be ended by that id.
in_root() {
  exec unshare --mount --propagation private sh -c '
    root="$1"; shift
    mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" || exit 90
    exec chroot --userspec=tester:tester "$root" "$@"' sh "$ROOT" \
    env -i HOME=/home/tester PATH=/usr/bin:/bin LANG=C.UTF-8 USER=tester ${DISPLAY:+DISPLAY=$DISPLAY} \
    ZE_CONTROLLER_REALTIME=0 ZE_CONTROLLER_STEPS=50 "$@"
}

# What the windows below were drawn with: Debian 12's libqt6gui6 holds the xcb platform plugin,
# which is why no qt6-qpa-plugins (VNC and touch input only) needs to be among Depends.
echo "Qt in the fresh root:" $(chroot "$ROOT" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' \
  'libqt6*' 'qt6-*' 2>/dev/null | awk '$1 == "ii" { print $2 }')

# ---- the self-test on the console, without a display
(in_root ZE_Dadadi -TEST -CONSOLE) >"$WORK/selftest.out" 2>&1 &
TEST_PID=$!
PIDS+=($TEST_PID)
wait_exit "$TEST_PID" 120; rc=$?
check "ZE_Dadadi -TEST -CONSOLE as a user in the fresh root: exit 0" [ "$rc" = 0 ]
check "the self-test reports 0 failed" grep -qE "^[1-9][0-9]* passed, 0 failed" "$WORK/selftest.out"
[ "$rc" = 0 ] || tail -20 "$WORK/selftest.out"

# ---- the windowed program under Xvfb. The X server's abstract socket is shared with the root,
# which has its own file system but the same network namespace.
start_xvfb
STATE_LOG="$ROOT/home/tester/.local/state/ZE_Dadadi/ZE_Dadadi.log"
(in_root ZE_Dadadi) >"$WORK/app.out" 2>&1 &
APP=$!
PIDS+=($APP)
# shown TITLE: a visible window has exactly this title (xdotool's search ignores letter case).
shown() {
  local id
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && return 0
  done
  return 1
}
check "the main window ZE_Dadadi is shown" wait_for 60 shown ZE_Dadadi
check "the log window is shown" wait_for 30 shown "Сообщения программы"
check "the robot runs on the installed library (run lines logged)" wait_for 30 grep -qF "run ms=" "$STATE_LOG"
kill -TERM "$APP"
wait_exit "$APP" 30; rc=$?
check "SIGTERM: exit 0" [ "$rc" = 0 ]
if [ "$FAILED" != 0 ]; then
  echo "--- program's output"; tail -20 "$WORK/app.out"
fi
exit $FAILED
