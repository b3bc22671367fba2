#!/usr/bin/env bash
# QUAVERS.COM in DOSBox (a 386 at fixed speed with an S3 VGA), judged by
# the files that the DOS side writes.
#
#   dosbox_test.sh SCENARIO QUAVERS.COM quavers.elf PROBE.COM SCREEN.COM FRAME-MATCH QUAVERS-RENDER OBJDUMP
#
# Scenarios:
#   show               the show under a private Xvfb: two screenshots a
#                      second apart must be two different frames that the
#                      headless host draws; Esc held ends the show; standard
#                      output must be the host's farewell bytes and the exit
#                      code 0.
#   farewell_screen    the show with standard output on the screen, ended
#                      at once: the text screen afterwards (rows 0 to 3, the
#                      cursor) and colour table entries 0 to 5 must be the
#                      farewell's, read back by SCREEN.COM.
#   low_memory_frame   LOADFIX first leaves too little for the frame buffer.
#   low_memory_tables  LOADFIX first leaves room for the frame buffer and
#                      the sine table but not the cosine table.
#   low_memory_image   LOADFIX first leaves too little for the program's own
#                      data and stack.
#   board_show, board_farewell_screen
#                      the same two with the .COM that quavers-render --com
#                      writes for a board of the test's own: its banner in
#                      the screenshots, its name and number in the farewell.
# The low-memory runs must print the run-time error 203 line and exit with
# 203. Its location is the code segment and the offset just past the
# failing call to GetMem (in StartUp, resp. InitAngleTables), or the offset
# of the start-up stub's memory check.
# The show and low-memory scenarios run PROBE.COM before and after the
# program: the video mode (text mode 3), the keyboard interrupt vector and
# the empty BIOS keyboard buffer must be the same after it (the show is
# typed at before Esc: its keyboard routine must keep the keys from the
# system).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../dosbox_session.sh
source "$here/../dosbox_session.sh"

scenario=$1 com=$2 elf=$3 probe=$4 screenProbe=$5 frameMatch=$6 render=$7 objdump=$8

work=$(mktemp -d /tmp/quavers-dosbox.XXXXXX)
XVFB_PID=
DOSBOX_PID=
cleanup() {
  if [ -n "$DOSBOX_PID" ]; then kill "$DOSBOX_PID" 2>/dev/null || true; wait "$DOSBOX_PID" 2>/dev/null || true; fi
  stop_xvfb
  if [ "${keep:-0}" = 1 ]; then echo "session files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  keep=1
}

export SDL_AUDIODRIVER=dummy

# The board of the show (none: the program's own) and the .COM with it.
board=()
use_board() {
  board=(--board-name "$1" --board-number "$2")
  "$render" --com "$work/BOARD.COM" "${board[@]}" || { fail "quavers-render --com failed"; return 1; }
  com=$work/BOARD.COM
}

# new_session NAME: a fresh folder with the two programs and RUN.BAT begun.
new_session() {
  local dir=$work/$1
  mkdir -p "$dir"
  cp "$com" "$dir/QUAVERS.COM"
  cp "$probe" "$dir/PROBE.COM"
  cp "$screenProbe" "$dir/SCREEN.COM"
  session_config "$dir" "fixed 20000"
  batch_line "$dir" "@ECHO OFF"
  echo "$dir"
}

# run_headless DIR: runs the session with no display at all, bounded.
run_headless() {
  HOME=$1 SDL_VIDEODRIVER=dummy timeout 60 dosbox -conf "$1/dosbox.conf" >"$1/dosbox.log" 2>&1 </dev/null
  wait_for_file "$1/DONE.TXT" 1 || { fail "the DOS session in $1 did not finish (see dosbox.log)"; return 1; }
}

# Free paragraphs (hex) in a probe line.
probe_free() { sed -n 's/.*free=\([0-9A-F]*\).*/\1/p' "$1"; }

# check_probes DIR: the machine as the program left it equals the machine
# before it, in text mode 3.
check_probes() {
  local before after
  before=$(tr -d '\r' <"$1/BEFORE.TXT" 2>/dev/null)
  after=$(tr -d '\r' <"$1/AFTER.TXT" 2>/dev/null)
  [ -n "$before" ] || { fail "no probe result before the program"; return; }
  case "$before" in mode=03\ *keys=0\ *) ;; *) fail "unexpected machine before the program: $before" ;; esac
  [ "${before% free=*}" = "${after% free=*}" ] ||
    fail "the program left the machine changed: before '$before', after '$after'"
}

# symbol_range NAME: "start end" of a function in the ELF, decimal.
symbol_range() {
  local address size
  read -r address size < <("$objdump" -t "$elf" | awk -v name="$1" '$NF == name { print $1, $(NF - 1) }')
  [ -n "${address:-}" ] || return
  echo "$((16#$address)) $((16#$address + 16#$size))"
}

# check_run_error DIR CALLER: the error line, exit code 203, and a location
# just past a call to GetMem made from CALLER.
check_run_error() {
  local dir=$1 caller=$2 line code offset
  code=$(read_code "$dir/RC.TXT")
  [ "$code" = 203 ] || fail "exit code $code, expected 203"
  line=$(cat "$dir/OUT.TXT" 2>/dev/null)
  if ! grep -qaxE $'Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r' <<<"$line" || [ "$(wc -c <"$dir/OUT.TXT")" -ne 33 ]; then
    fail "standard output is not one run-time error line: $(od -c "$dir/OUT.TXT" | head -5)"
    return
  fi
  offset=$((16#$(sed -n 's/.*:\([0-9A-F]\{4\}\)\..*/\1/p' <<<"$line")))
  if [ "$caller" = imageMemoryCheck ]; then
    # the start-up stub's own check of the memory the image needs
    local check
    check=$(symbol_range imageMemoryCheck | cut -d' ' -f1)
    [ "$offset" = "$check" ] || fail "the location $line is not the image's memory check at $check"
  else
    # calll rel32 in 16-bit code: 66 E8 and the displacement, 6 bytes.
    local at=$((offset - 6 - 0x100)) bytes target getmem range
    bytes=$(od -An -tx1 -j "$at" -N 6 "$com" | tr -d ' \n')
    getmem=$(symbol_range _Z6GetMemt | cut -d' ' -f1)
    if [ "${bytes:0:4}" != 66e8 ]; then
      fail "the location $line does not follow a call (bytes $bytes)"
      return
    fi
    local d=$((16#${bytes:10:2}${bytes:8:2}${bytes:6:2}${bytes:4:2}))
    target=$(((offset + d) & 0xFFFFFFFF))
    [ "$target" = "$getmem" ] || fail "the call before $line goes to $target, not to GetMem at $getmem"
    read -r -a range <<<"$(symbol_range "$caller")"
    { [ "$offset" -gt "${range[0]}" ] && [ "$offset" -le "${range[1]}" ]; } ||
      fail "the failing call at offset $offset is not in $caller (${range[*]})"
  fi
  echo "run-time error as expected: $(tr -d '\r\n' <<<"$line") (exit code $code)"
}

# The paragraphs the image needs: the end of .bss and the stack.
image_paragraphs() {
  local end
  end=$("$objdump" -t "$elf" | awk '$NF == "__end" { print $1 }')
  echo $(((16#$end + 15) / 16))
}

# low_memory SIZE CALLER: LOADFIX leaves about SIZE free paragraphs after
# the program has shrunk its block.
low_memory() {
  local wanted=$1 caller=$2 dir free600 loadfix
  # Calibration: what a program gets after LOADFIX -600; every further KB
  # that LOADFIX leaves is 64 paragraphs more.
  dir=$(new_session calibrate)
  batch_line "$dir" "LOADFIX -600"
  batch_run "$dir" "PROBE.COM > FREE.TXT" PROBE.TXT
  batch_line "$dir" "ECHO done>DONE.TXT"
  run_headless "$dir" || return
  free600=$(probe_free "$dir/FREE.TXT")
  [ -n "$free600" ] || { fail "the calibration probe wrote nothing"; return; }
  # The probe kept 100h paragraphs plus its arena header; the program's
  # block after shrinking leaves (block - image - 1) paragraphs.
  local block600=$((16#$free600 + 0x101)) image
  image=$(image_paragraphs)
  local left600=$((block600 - image - 1))
  loadfix=$((600 - (wanted - left600 + 32) / 64))
  echo "LOADFIX -$loadfix leaves about $((left600 + (600 - loadfix) * 64)) paragraphs after the image ($image paragraphs)"

  dir=$(new_session "low_memory")
  batch_run "$dir" "PROBE.COM > BEFORE.TXT" PROBE1.TXT
  batch_line "$dir" "LOADFIX -$loadfix"
  batch_run "$dir" "QUAVERS.COM > OUT.TXT" RC.TXT
  batch_run "$dir" "PROBE.COM > AFTER.TXT" PROBE2.TXT
  batch_line "$dir" "ECHO done>DONE.TXT"
  run_headless "$dir" || return
  check_run_error "$dir" "$caller"
  check_probes "$dir"
}

# window_geometry: the DOSBox window's size, e.g. 320x200.
window_geometry() {
  xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p'
}

# run_with_keyboard DIR SHOTS: runs the session in a window on a private X
# server; once the show is on (the window takes the graphics mode's
# 320 x 200) takes SHOTS different screenshots about a second apart
# (CTRL+F5 numbers them upward), types a, b and c, then holds Esc at least half a second and until the window
# leaves the graphics mode (at most 10 s), so that one frame's test sees it.
run_with_keyboard() {
  local dir=$1 shots=$2 tries shot
  start_xvfb || { fail "no X server"; return 1; }
  HOME=$dir timeout 90 dosbox -conf "$dir/dosbox.conf" >"$dir/dosbox.log" 2>&1 </dev/null &
  DOSBOX_PID=$!
  window=$(timeout 20 xdotool search --sync --class dosbox 2>/dev/null | head -1)
  [ -n "$window" ] || { fail "no DOSBox window appeared"; return 1; }
  tries=0
  while [ "$(window_geometry)" != 320x200 ]; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || { fail "the show did not switch to 320 x 200 (window $(window_geometry))"; return 1; }
    sleep 0.1
  done
  # A screenshot equal to the one before it (a host too busy to let the
  # emulated machine draw in between) is dropped and taken again, up to
  # four times.
  local taken=0 attempts=0 newest previous=
  sleep 1
  while [ $taken -lt "$shots" ] && [ $attempts -lt $((shots + 4)) ]; do
    sleep 1
    attempts=$((attempts + 1))
    xdotool key --window "$window" ctrl+F5 2>/dev/null
    tries=0
    while [ "$(ls "$dir/capture" 2>/dev/null | wc -l)" -lt $((taken + 1)) ]; do
      tries=$((tries + 1))
      [ $tries -lt 100 ] || { fail "DOSBox wrote no screenshot"; break 2; }
      sleep 0.1
    done
    sleep 0.2
    newest=$(ls -t "$dir"/capture/*.png | head -1)
    if [ -n "$previous" ] && cmp -s "$previous" "$newest"; then
      rm -f "$newest"
    else
      previous=$newest
      taken=$((taken + 1))
    fi
  done
  # keys that the show must swallow: none may reach the BIOS buffer
  xdotool key --window "$window" a b c 2>/dev/null
  sleep 0.3
  xdotool keydown --window "$window" Escape 2>/dev/null
  sleep 0.5
  tries=0
  while [ $tries -lt 95 ] && [ "$(window_geometry)" = 320x200 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  xdotool keyup --window "$window" Escape 2>/dev/null || true
  wait_for_file "$dir/DONE.TXT" 30 || { fail "the DOS session did not finish after Esc"; return 1; }
  wait "$DOSBOX_PID" 2>/dev/null
  DOSBOX_PID=
}

# The farewell's lines as the headless host writes them (CR LF ended).
expected_output() {
  "$render" --ticks 0 "${board[@]}" >"$work/expected.txt" 2>"$work/render.log" || { fail "quavers-render failed"; return 1; }
}

show() {
  local dir
  expected_output || return
  dir=$(new_session show)
  batch_run "$dir" "PROBE.COM > BEFORE.TXT" PROBE1.TXT
  batch_run "$dir" "QUAVERS.COM > OUT.TXT" RC.TXT
  batch_run "$dir" "PROBE.COM > AFTER.TXT" PROBE2.TXT
  batch_line "$dir" "ECHO done>DONE.TXT"
  run_with_keyboard "$dir" 2 || return

  local code
  code=$(read_code "$dir/RC.TXT")
  [ "$code" = 0 ] || fail "exit code $code, expected 0"
  if cmp -s "$work/expected.txt" "$dir/OUT.TXT"; then
    echo "standard output is the farewell's three lines"
  else
    fail "standard output differs from the host's farewell: $(od -c "$dir/OUT.TXT" | head -8)"
  fi
  check_probes "$dir"
  local captures=("$dir"/capture/*.png) verdicts status
  if [ ${#captures[@]} -eq 2 ] && [ -f "${captures[0]}" ]; then
    verdicts=$("$frameMatch" --nearest "${board[@]}" "${captures[@]}")
    status=$?
    echo "$verdicts"
    [ $status -eq 0 ] && [ "$(grep -c ': MATCH$' <<<"$verdicts")" -eq 2 ] ||
      fail "a screenshot is not a frame of the headless host"
    # The show moves: the two screenshots show different states.
    [ "$(sed -n 's/.*frame of \([^;]*\);.*/\1/p' <<<"$verdicts" | sort -u | wc -l)" -eq 2 ] ||
      fail "both screenshots show the same state"
  else
    fail "expected two screenshots, found ${#captures[@]}"
  fi
}

farewell_screen() {
  local dir
  expected_output || return
  dir=$(new_session farewell)
  batch_run "$dir" "QUAVERS.COM" RC.TXT
  batch_run "$dir" "SCREEN.COM > SCREEN.BIN" PROBE.TXT
  batch_line "$dir" "ECHO done>DONE.TXT"
  run_with_keyboard "$dir" 0 || return

  local code
  code=$(read_code "$dir/RC.TXT")
  [ "$code" = 0 ] || fail "exit code $code, expected 0"
  [ -f "$dir/SCREEN.BIN" ] && [ "$(stat -c %s "$dir/SCREEN.BIN")" -eq 660 ] ||
    { fail "SCREEN.COM wrote no dump of 660 bytes"; return; }
  local -a bytes
  read -r -a bytes <<<"$(od -An -v -tu1 "$dir/SCREEN.BIN" | tr '\n' ' ')"

  # The text: the farewell line in row 0, row 1 blank, the credit line in
  # row 2, row 3 blank; every cell not written is a blank.
  local -a lines
  mapfile -t lines < <(tr -d '\r' <"$work/expected.txt")
  local row column text want got attribute wantAttribute
  for row in 0 1 2 3; do
    text=${lines[$row]:-}
    got=
    for column in $(seq 0 79); do
      got+=$(printf "\\$(printf %03o "${bytes[row * 160 + column * 2]}")")
    done
    want=$(printf '%-80s' "$text")
    [ "$got" = "$want" ] || fail "row $row reads '$got', expected '$want'"
  done
  # The attributes: the bar of ((5 - column div 15) shl 4) + 15 in row 0,
  # light grey on black (07h) below it.
  for row in 0 1 2 3; do
    for column in $(seq 0 79); do
      attribute=${bytes[row * 160 + column * 2 + 1]}
      if [ $row -eq 0 ]; then wantAttribute=$(((5 - column / 15) * 16 + 15)); else wantAttribute=7; fi
      [ "$attribute" -eq "$wantAttribute" ] ||
        fail "cell ($column, $row) has attribute $(printf %02X "$attribute"), expected $(printf %02X "$wantAttribute")"
    done
  done
  # Colour table entries 0 to 5: (0, 8i, 2i).
  local i
  for i in 0 1 2 3 4 5; do
    got="${bytes[640 + i * 3]},${bytes[641 + i * 3]},${bytes[642 + i * 3]}"
    [ "$got" = "0,$((8 * i)),$((2 * i))" ] || fail "colour entry $i is ($got), expected (0,$((8 * i)),$((2 * i)))"
  done
  # The cursor at the start of row 3.
  [ "${bytes[658]},${bytes[659]}" = "0,3" ] || fail "the cursor is at column ${bytes[658]}, row ${bytes[659]}, expected 0, 3"
  [ $failures -eq 0 ] && echo "the farewell screen, its bar, colours and cursor are as expected"
}

case "$scenario" in
  show) show ;;
  farewell_screen) farewell_screen ;;
  # a name with a space and a narrow glyph, a number with + and spaces
  board_show) use_board "my (bbs) 1" "+49 30 1234" && show ;;
  board_farewell_screen) use_board "my (bbs) 1" "+49 30 1234" && farewell_screen ;;
  low_memory_frame) low_memory 2000 _Z7StartUpv ;;
  # after the frame buffer (4000 + 1) the sine table (128 + 1) fits and
  # the cosine table (128) does not: 4129 .. 4257 free paragraphs
  low_memory_tables) low_memory 4193 _Z15InitAngleTablesh ;;
  # about 300 paragraphs short of the image, its data and its stack
  low_memory_image) low_memory -300 imageMemoryCheck ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
[ $failures -eq 0 ] && echo "PASS: $scenario"
exit $((failures != 0))
