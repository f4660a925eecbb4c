#!/usr/bin/env bash
# scripts/package into a build folder of its own: what the .deb holds, and the control fields that
# apt reads, among them the dependencies that dpkg-shlibdeps found.
# Usage: package.sh SOURCE_DIR VERSION
set -u
SOURCE="$1"
VERSION="$2"
WORK=$(mktemp -d /tmp/ze_package.XXXXXX)
FAILED=0
trap 'rm -rf "$WORK"' EXIT

fail() { echo "FAIL: $*"; FAILED=1; }
ok() { echo "ok: $*"; }
check() {
  local what="$1"; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

if ! "$SOURCE/scripts/package" "$WORK/build" >"$WORK/package.out" 2>"$WORK/package.err"; then
  tail -40 "$WORK/package.out" "$WORK/package.err"
  fail "scripts/package"
  exit 1
fi
DEB=$(tail -1 "$WORK/package.out")
check "scripts/package names the .deb it made" test -f "$DEB"
[ -f "$DEB" ] || exit 1

ARCH=$(dpkg --print-architecture)
TRIPLET=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# The tools whose output is read here run in the C locale, which no translation changes.
field() { LC_ALL=C dpkg-deb -f "$DEB" "$1"; }
check "Package: ze-dadadi" [ "$(field Package)" = ze-dadadi ]
check "Version: $VERSION-1" [ "$(field Version)" = "$VERSION-1" ]
check "Architecture: $ARCH" [ "$(field Architecture)" = "$ARCH" ]
check "Section given" [ -n "$(field Section)" ]
check "Maintainer given" [ -n "$(field Maintainer)" ]
check "Description given" [ -n "$(field Description)" ]
# Only dpkg-shlibdeps writes versioned dependencies on the libraries the programs link.
depends=$(field Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6; do
  check "Depends on $lib, with the version shlibdeps found" grep -qF ", $lib (>= " <<<", $depends"
done

# What the window needs at run time besides what the programs link (fresh_root.sh below shows that
# this is enough), what a user is better off with, and the collector the service forwards to.
check "Recommends qt6-translations-l10n, dbus-user-session" \
  [ "$(field Recommends)" = "qt6-translations-l10n, dbus-user-session" ]
check "Suggests rsyslog-relp, for the RELP forwarding" [ "$(field Suggests)" = rsyslog-relp ]
check "Maintainer at a routable address" grep -qvE "@(localhost|localdomain)" <<<"$(field Maintainer)"

contents=$(LC_ALL=C dpkg-deb -c "$DEB" | awk '{print $NF}')
for path in \
    ./usr/bin/ZE_Dadadi \
    ./usr/bin/ulm-logsystem \
    "./usr/lib/$TRIPLET/ze-dadadi/libController.so" \
    ./usr/lib/systemd/user/ulm-logsystem.service \
    ./usr/share/applications/ZE_Dadadi.desktop \
    ./usr/share/dbus-1/services/ULM_LogSystem.Service_Info.service \
    ./usr/share/dbus-1/services/ULM_LogSystem.Service_Config.service \
    ./usr/share/dbus-1/services/ULM_LogSystem.Service_Work.service \
    ./usr/share/icons/hicolor/48x48/apps/ze-dadadi.png \
    ./usr/share/icons/hicolor/scalable/apps/ze-dadadi.svg \
    ./usr/share/man/man1/ZE_Dadadi.1.gz \
    ./usr/share/man/man1/ulm-logsystem.1.gz \
    ./usr/share/doc/ze-dadadi/copyright \
    ./usr/share/doc/ze-dadadi/changelog.Debian.gz \
    ./usr/share/doc/ze-dadadi/changelog.gz \
    ./usr/share/doc/ze-dadadi/README.md.gz \
    ./usr/share/metainfo/org.example.ze_dadadi.metainfo.xml; do
  check "holds $path" grep -qxF -- "$path" <<<"$contents"
done
no_test_variants() { ! grep -q "Controller_" <<<"$contents"; }
check "holds none of the controller's test variants" no_test_variants

# What the installed files say about where things are.
dpkg-deb -x "$DEB" "$WORK/root"
check "D-Bus service file starts /usr/bin/ulm-logsystem" \
  grep -qx "Exec=/usr/bin/ulm-logsystem" "$WORK/root/usr/share/dbus-1/services/ULM_LogSystem.Service_Work.service"
check "systemd unit starts /usr/bin/ulm-logsystem" \
  grep -qx "ExecStart=/usr/bin/ulm-logsystem" "$WORK/root/usr/lib/systemd/user/ulm-logsystem.service"
# Started from the menu, with nothing set, the program must find the library the package installs:
# beside its own folder, wherever the tree was unpacked.
finds_own_library() {
  env -u ZE_DADADI_CONTROLLER "$WORK/root/usr/bin/ZE_Dadadi" --help |
    grep -qxF "    $WORK/root/usr/lib/$TRIPLET/ze-dadadi/libController.so"
}
check "ZE_Dadadi looks for lib/$TRIPLET/ze-dadadi/libController.so beside its own folder" finds_own_library

# Built as Debian builds its own (fortified, stack-protected, PIE, relro with immediate binding),
# stripped like Debian strips. Control-flow protection is not asked: a program is marked for it
# only when the C library's start files are, and Debian 12's are not.
no_comment() { ! LC_ALL=C readelf -S -W "$1" | grep -qE ' \.(comment|note) '; }
stripped() { [[ "$(LC_ALL=C file -b "$1")" == *", stripped"* ]]; }
for bin in usr/bin/ZE_Dadadi usr/bin/ulm-logsystem "usr/lib/$TRIPLET/ze-dadadi/libController.so"; do
  check "hardening-check passes on /$bin" hardening-check --quiet --nocfprotection "$WORK/root/$bin"
  check "/$bin has no .comment or .note section" no_comment "$WORK/root/$bin"
  check "/$bin stripped of symbols" stripped "$WORK/root/$bin"
done

# Installed as a user of a fresh machine installs it, and run there.
bash "$(dirname "$0")/fresh_root.sh" "$DEB" || FAILED=1

exit $FAILED
