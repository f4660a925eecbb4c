#!/usr/bin/env bash
# Builds the Windows installer with Debian's wixl from the cross build's programs.
# Usage: make-msi.sh OUTPUT.msi VERSION ZE_Dadadi.exe Controller.dll ulm-logsystem.exe
# VERSION is major.minor.patch (the project's version). The programs are copied without their
# debugging information into a folder of their own beside the licence, the README (as text,
# headed by the version it comes with) and the program's icon, where wixl reads them.
set -euo pipefail
if [ $# -ne 5 ]; then
  echo "usage: $0 OUTPUT.msi VERSION ZE_Dadadi.exe Controller.dll ulm-logsystem.exe" >&2
  exit 2
fi
output="$1" version="$2" exe="$3" controller="$4" service="$5"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "make-msi: the version must be major.minor.patch, not \"$version\"" >&2
  exit 2
fi
for tool in wixl icotool; do
  command -v "$tool" >/dev/null || { echo "make-msi: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

stage=$(mktemp -d "${TMPDIR:-/tmp}/ze_msi.XXXXXX")
trap 'rm -rf "$stage"' EXIT

strip=x86_64-w64-mingw32-strip
command -v "$strip" >/dev/null || strip=""
for pair in "$exe:ZE_Dadadi.exe" "$controller:Controller.dll" "$service:ulm-logsystem.exe"; do
  from="${pair%:*}" to="$stage/${pair##*:}"
  if [ -n "$strip" ]; then "$strip" --strip-debug -o "$to" "$from"; else cp "$from" "$to"; fi
done
cp "$root/LICENSE" "$stage/LICENSE.txt"
{ printf 'ZE_Dadadi %s\n\n' "$version"; cat "$root/README.md"; } >"$stage/README.txt"
icotool -c -o "$stage/ZE_Dadadi.ico" "$root/packaging/ze-dadadi-48.png"

mkdir -p "$(dirname "$output")"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
# wixl looks for the files in its working folder. It notes on standard error that it does not
# check non-advertised shortcuts; that note alone is dropped.
IFS=. read -r major minor patch <<<"$version"
(cd "$stage" && wixl --arch x64 --define Version="$version" --define NextVersion="$major.$minor.$((patch + 1))" \
  --output "$output" "$here/ze-dadadi.wxs") 2> >(grep -v 'unimplemented$' >&2)
[ -s "$output" ] || { echo "make-msi: wixl made no $output" >&2; exit 1; }
