#!/usr/bin/env bash
# quavers-render --com: without a board it writes the .COM the build made,
# byte for byte; with one, the same program with only the bytes of its
# Board (texts, pen starts, farewell line) changed.
#
#   com_writer_test.sh QUAVERS-RENDER QUAVERS.COM quavers.elf NM
set -uo pipefail
render=$1 com=$2 elf=$3 nm=$4
work=$(mktemp -d /tmp/quavers-com.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$render" --com "$work/DEFAULT.COM" || fail "--com without a board failed"
cmp "$work/DEFAULT.COM" "$com" || fail "--com without a board is not the built .COM"

address=$("$nm" "$elf" | awk '$3 == "Board" { print $1 }')
[ -n "$address" ] || { echo "FAIL: no Board in $elf"; exit 1; }
first=$((16#$address - 0x100))
last=$((first + 106 - 1))
"$render" --com "$work/BOARD.COM" --board-name "my bbs" --board-number "555-1234" ||
  fail "--com with a board failed"
[ "$(stat -c %s "$work/BOARD.COM")" = "$(stat -c %s "$com")" ] || fail "the board's .COM has another size"
changed=$(cmp -l "$com" "$work/BOARD.COM" | awk '{ print $1 - 1 }')
[ -n "$changed" ] || fail "the board's .COM is the default's"
for at in $changed; do
  { [ "$at" -ge "$first" ] && [ "$at" -le "$last" ]; } || { fail "byte $at changed, outside the Board ($first..$last)"; break; }
done
grep -qa "get them at: MY BBS - 555-1234" "$work/BOARD.COM" || fail "the board's farewell line is not in the .COM"

# a bad value writes nothing
"$render" --com "$work/BAD.COM" --board-name "B_D" 2>/dev/null
[ $? -eq 2 ] || fail "a bad name did not exit 2"
[ ! -e "$work/BAD.COM" ] || fail "a bad name left a .COM"
[ $failures -eq 0 ] && echo "PASS: the .COM writer"
exit $((failures != 0))
