#!/usr/bin/env bash
# answers_wine_test.sh QUAVERS_EXE: quavers.exe --help and --version under
# wine, in the run's wine prefix (WINEPREFIX), with standard output a file
# (exit 0, the answer there), full (/dev/full) or closed: each of the last
# two exits 1, as the Linux program does.
set -euo pipefail
quavers=$1
: "${WINEPREFIX:?the wine prefix of the test run}"
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: exit $3, expected $2" >&2
    failures=$((failures + 1))
  fi
}
for option in --help --version; do
  code=0
  wine "$quavers" "$option" >"$work/out" 2>/dev/null || code=$?
  check "$option to a file" 0 "$code"
  case $option in
    --help) grep -q '^usage: quavers' "$work/out" || { echo "FAIL: --help wrote no usage" >&2; failures=$((failures + 1)); } ;;
    --version) grep -q '^quavers [0-9]' "$work/out" || { echo "FAIL: --version wrote no version" >&2; failures=$((failures + 1)); } ;;
  esac
  code=0
  wine "$quavers" "$option" >/dev/full 2>/dev/null || code=$?
  check "$option to a full output" 1 "$code"
  code=0
  wine "$quavers" "$option" >&- 2>/dev/null || code=$?
  check "$option to a closed output" 1 "$code"
done
[ "$failures" -eq 0 ] && echo "all answers checked"
exit $(( failures > 0 ))
