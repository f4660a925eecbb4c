#!/bin/sh
# A core archive must not reach the windowing platform: none of its undefined symbols is Qt's.
# A listing that cannot be made fails the check rather than passing it unread.
set -u
# In the C locale: a translated nm would word its listing otherwise.
syms=$(LC_ALL=C nm -C --undefined-only "$1") || { echo "FAIL: nm cannot read $1"; exit 1; }
[ -n "$syms" ] || { echo "FAIL: no undefined symbols listed for $1"; exit 1; }
if printf '%s\n' "$syms" | grep -E '(^|[^A-Za-z_])(Q[A-Z][A-Za-z]+::|qt_|QString|QObject)'; then
  echo "FAIL: the core refers to Qt (above)"
  exit 1
fi
exit 0
