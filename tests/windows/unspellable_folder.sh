#!/usr/bin/env bash
# ZE_Dadadi.exe in a folder named "Zoë", with a decoy "Zoe" beside it holding another
# Controller.dll (one without robot_die); then the program elsewhere, named the library in "Zoë"
# by ZE_DADADI_CONTROLLER. In code page 1251, which has no "ë", the program must never take the
# decoy's folder for "Zoë": it names the library with a "?" and says why that cannot be loaded.
# In a code page that spells the name it loads the library in "Zoë" as from anywhere.
# Usage: unspellable_folder.sh WINE_RUN EXE CONTROLLER_DLL DECOY_DLL
set -u
WINE_RUN="$1" EXE_SRC="$2" DLL_SRC="$3" DECOY_SRC="$4"
WORK=$(mktemp -d /tmp/ze_windows_zoe.XXXXXX)
PIDS=()
FAILED=0
trap 'rm -rf "$WORK"' EXIT
source "$(dirname "$0")/../shell_checks.sh"
unset ZE_DADADI_CONTROLLER
export ZE_CONTROLLER_STEPS=3 ZE_CONTROLLER_REALTIME=0

REAL="$WORK/Zoë" DECOY="$WORK/Zoe"
mkdir "$REAL" "$DECOY"
cp "$EXE_SRC" "$DLL_SRC" "$REAL/"
cp "$DECOY_SRC" "$DECOY/Controller.dll"

locale_name="${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}"
# wine spells file names in the Unix locale's codeset: without it the folder has no name wine can
# reach (localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 makes the Russian one).
if [ "$(LC_ALL="$locale_name" locale charmap 2>/dev/null)" != UTF-8 ]; then
  echo "SKIP: the locale $locale_name is not installed as UTF-8 here"
  exit 77
fi
case "$locale_name" in
  ru_RU*|ru_UA*|be_BY*|uk_UA*|bg_BG*|sr_RS*) page=1251 ;;
  *) page=other ;;
esac
echo "note: the ANSI code page is ${page}"

help=$(cd "$WORK" && "$WINE_RUN" "$REAL/ZE_Dadadi.exe" --help 2>/dev/null | tr -d '\r' | grep '^Controller library: ')
echo "$help"
(cd "$WORK" && "$WINE_RUN" "$REAL/ZE_Dadadi.exe" -TEST -CONSOLE >"$WORK/test.out" 2>"$WORK/test.err")
cat "$WORK/test.err"
no_decoy() { ! grep -qa 'Zoe\\' "$@"; }
check "the decoy's folder is never named" no_decoy "$WORK/test.out" "$WORK/test.err"
check "--help names no look-alike" no_decoy - <<<"$help"
if [ "$page" = 1251 ]; then
  check "--help names the library with a \"?\"" grep -qF 'Zo?\Controller.dll' <<<"$help"
  check "the load is refused for the code page" \
    grep -qF 'Zo?\Controller.dll" cannot be loaded: error 123 (the path holds characters that the program'"'"'s code page (CP1251) cannot spell' "$WORK/test.err"
  check "the self-test did not pass" bash -c "! grep -q '^1 passed' '$WORK/test.out'"
else
  check "--help names the library in Zoë" grep -qF 'Zoë\Controller.dll' <<<"$help"
  check "the self-test passes" grep -q '^1 passed, 0 failed' "$WORK/test.out"
  check "the log lies beside the program" [ -s "$REAL/ZE_Dadadi.log" ]
  check "the library in Zoë was loaded" grep -qF 'Zoë\Controller.dll" <TWeBotControllerLibrary.Initialize>' "$REAL/ZE_Dadadi.log"
  check "every entry point found (not the decoy's)" bash -c "! grep -qF 'не получен' '$REAL/ZE_Dadadi.log'"
fi

# The library in "Zoë", named by the environment and by the switch (the C library's argv spells
# "Zoë" as "Zoe" in 1251, so the program reads its own wide command line).
mkdir "$WORK/elsewhere"
cp "$EXE_SRC" "$WORK/elsewhere/"
LIB="Z:${REAL//\//\\}\Controller.dll"
for way in environment switch; do
  rm -f "$REAL/ZE_Dadadi.log" "$WORK/elsewhere/ZE_Dadadi.log"
  if [ "$way" = environment ]; then
    (cd "$WORK" && ZE_DADADI_CONTROLLER="$LIB" "$WINE_RUN" "$WORK/elsewhere/ZE_Dadadi.exe" -TEST -CONSOLE \
      >"$WORK/$way.out" 2>"$WORK/$way.err")
  else
    (cd "$WORK" && "$WINE_RUN" "$WORK/elsewhere/ZE_Dadadi.exe" -TEST -CONSOLE "-CONTROLLER=$LIB" \
      >"$WORK/$way.out" 2>"$WORK/$way.err")
  fi
  cat "$WORK/$way.err"
  check "named by the $way: the decoy's folder is never named" no_decoy "$WORK/$way.out" "$WORK/$way.err"
  if [ "$page" = 1251 ]; then
    check "named by the $way: the load is refused for the code page" \
      grep -qF 'Zo?\Controller.dll" cannot be loaded: error 123 (the path holds characters' "$WORK/$way.err"
  else
    check "named by the $way: the self-test passes" grep -q '^1 passed, 0 failed' "$WORK/$way.out"
    check "named by the $way: the library in Zoë was loaded" \
      grep -qF 'Zoë\Controller.dll" <TWeBotControllerLibrary.Initialize>' "$WORK/elsewhere/ZE_Dadadi.log"
    check "named by the $way: every entry point found" bash -c "! grep -qF 'не получен' '$WORK/elsewhere/ZE_Dadadi.log'"
  fi
done
exit $FAILED
