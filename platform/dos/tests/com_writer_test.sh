#!/usr/bin/env bash
# quavers-render --com: without a board (or with the default's given) it
# writes the .COM the build made, byte for byte; with one, the same program
# with only the board's bytes changed: the banner texts, the farewell line
# (NULs after its end) and the bytes of the code that hold the pen starts.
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
"$render" --com "$work/GIVEN.COM" --board-name QUENTOBRIX --board-number 0531-748261 ||
  fail "--com with the default board given failed"
cmp "$work/GIVEN.COM" "$com" || fail "--com with the default board given is not the built .COM"

# symbol FIELD NAME: the symbol's address (FIELD 1) or size (FIELD 2) in
# decimal; the address as an offset in the .COM (its origin is 0x100)
symbol() {
  local value
  value=$("$nm" -S "$elf" | awk -v name="$2" -v field="$1" '$4 == name { print $field }')
  [ -n "$value" ] || { echo "FAIL: no $2 in $elf" >&2; exit 1; }
  if [ "$1" = 1 ]; then echo $((16#$value - 0x100)); else echo $((16#$value)); fi
}
banner=$(symbol 1 BannerTexts)
farewell=$(symbol 1 _ZL12FarewellLine)
# the functions that set the pen start, as offsets: first and size
startup=$(symbol 1 _Z7StartUpv) startup_size=$(symbol 2 _Z7StartUpv)
draw=$(symbol 1 _Z10DrawBannerh) draw_size=$(symbol 2 _Z10DrawBannerh)

# "MY BBS" advances 144 (35 + 32), "555-1234" 136 (50 + 23)
"$render" --com "$work/BOARD.COM" --board-name "my bbs" --board-number "555-1234" ||
  fail "--com with a board failed"
[ "$(stat -c %s "$work/BOARD.COM")" = "$(stat -c %s "$com")" ] || fail "the board's .COM has another size"
starts=0
while read -r at built board; do
  at=$((at - 1)) built=$((8#$built)) board=$((8#$board))
  if [ "$at" -ge "$banner" ] && [ "$at" -lt $((banner + 24)) ]; then continue; fi
  if [ "$at" -ge "$farewell" ] && [ "$at" -lt $((farewell + 80)) ]; then continue; fi
  if { [ "$at" -ge "$startup" ] && [ "$at" -lt $((startup + startup_size)) ]; } ||
    { [ "$at" -ge "$draw" ] && [ "$at" -lt $((draw + draw_size)) ]; }; then
    case $built:$board in
      35:67 | 50:73) starts=$((starts + 1)); continue ;;
    esac
  fi
  fail "byte $at changed from $built to $board: not the board's"
done < <(cmp -l "$com" "$work/BOARD.COM")
# StartUp sets text 1's start; DrawBanner sets either and starts the pen
[ "$starts" -ge 3 ] || fail "only $starts bytes of the code's pen starts changed"

# expect_bytes OFFSET COUNT FORMAT: the board's .COM holds printf's FORMAT
# at OFFSET, then NULs up to COUNT bytes
expect_bytes() {
  local file=$work/expected
  printf "$3" >"$file"
  head -c $(($2 - $(stat -c %s "$file"))) /dev/zero >>"$file"
  cmp -s "$file" <(tail -c +$(($1 + 1)) "$work/BOARD.COM" | head -c "$2") ||
    fail "the board's .COM does not hold $3 at $1"
}
expect_bytes "$farewell" 80 " Now you've seen the notes, get them at: MY BBS - 555-1234"
# -MY BBS- and 5 5 5 - 1 2 3 4 as glyphs, each text twelve
expect_bytes "$banner" 24 '\x26\x0d\x19\x00\x02\x02\x13\x26\x00\x00\x00\x00\x20\x20\x20\x26\x1c\x1d\x1e\x1f'

# a bad value writes nothing
"$render" --com "$work/BAD.COM" --board-name "B_D" 2>/dev/null
[ $? -eq 2 ] || fail "a bad name did not exit 2"
[ ! -e "$work/BAD.COM" ] || fail "a bad name left a .COM"
[ $failures -eq 0 ] && echo "PASS: the .COM writer"
exit $((failures != 0))
