#!/usr/bin/env bash
# window_wine_test.sh CASE QUAVERS_EXE REFERENCE_EXE: quavers.exe under wine
# in a window on a virtual X server (Xvfb, 1920 x 1440) with a window
# manager (openbox), in the run's wine prefix (WINEPREFIX). Cases:
#   banner      the window is 1600 x 1200 (5 x 6 screen pixels a picture
#               pixel), only the show's colours, its white pixels are
#               banner text 1 (or 2, or a black screen before the first
#               frame), and text 1 is seen
#   escape      held Esc ends the show: exit 0, the farewell's exact bytes
#               in the redirected standard output
#   tap         Esc pressed and released back to back (one batch of
#               messages) ends the show the same way, three times
#   close       closing the window (as the window manager does) does the same
#   fullscreen  F11 and Alt+Enter toggle fullscreen (the whole screen) and
#               back (1600 x 1200 again); other keys do not end the show
#   minimised   minimised, the program uses next to no processor time, and
#               goes on when restored
#   textscreen  started as Explorer starts it (by start.exe: no console, no
#               standard output), the farewell shows in the window, its
#               title saying how to close it, until a key, then exit 0
set -euo pipefail
case_name=$1
quavers=$2
reference=$3
: "${WINEPREFIX:?the wine prefix of the test run}"
export WINEDEBUG=-all
for tool in Xvfb openbox xdotool wmctrl convert compare import wine wineserver; do
  command -v "$tool" >/dev/null || { echo "window test: $tool is missing (scripts/deps/windows.txt)" >&2; exit 1; }
done

work=$(mktemp -d)
quavers_pid=""
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
cleanup() {
  [ -n "$quavers_pid" ] && kill "$quavers_pid" 2>/dev/null || true
  stop_wine_display
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

start_wine_display 1920x1440 300
wine "$reference" "$(winepath -w "$work")" || fail "banner_reference failed"

start() {
  if [ "${1:-}" = detached ]; then
    wine start /wait /unix "$quavers" >"$work/stdout" 2>"$work/stderr" &
  else
    wine "$quavers" >"$work/stdout" 2>"$work/stderr" &
  fi
  quavers_pid=$!
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^quavers$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$quavers_pid" 2>/dev/null || fail "quavers.exe ended before its window showed: $(cat "$work/stderr")"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no quavers window"
}

size_becomes() {
  local want=$1
  for _ in $(seq 100); do
    [ "$(size)" = "$want" ] && return 0
    sleep 0.1
  done
  return 1
}
size() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }

# The window takes the keyboard; wine hands the activation on to the
# program a moment after the X server has done it.
focus() {
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  sleep 0.3
}

hold_escape() {
  focus
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
}

# Exit code 0 and the farewell's exact bytes.
expect_orderly_end() {
  local code=0
  for _ in $(seq 200); do
    kill -0 "$quavers_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$quavers_pid" 2>/dev/null && fail "quavers.exe did not end"
  wait "$quavers_pid" || code=$?
  quavers_pid=""
  [ "$code" = 0 ] || fail "exit code $code: $(cat "$work/stderr")"
  printf ' Now you'"'"'ve seen the notes, get them at: QUENTOBRIX - 0531-748261\r\n\r\nCode: Pelwinke/QeLM\r\n' >"$work/farewell"
  cmp "$work/farewell" "$work/stdout" || fail "the farewell's bytes differ: $(od -c "$work/stdout" | head -n 8)"
}

# The processor seconds quavers.exe's process (the one that owns the
# window) has used, utime + stime.
cpu_seconds() {
  local pid
  pid=$(xdotool getwindowpid "$window")
  awk -v hz="$(getconf CLK_TCK)" '{sub(/.*\) /, ""); print ($12 + $13) / hz}' "/proc/$pid/stat"
}

case $case_name in
banner)
  start
  [ "$(size)" = 1600x1200 ] || fail "the window is $(size), not 1600x1200"
  convert "$work/text1.pgm" -filter point -resize 1600x1200\! -threshold 50% "$work/text1.png"
  convert "$work/text2.pgm" -filter point -resize 1600x1200\! -threshold 50% "$work/text2.png"
  seen=0
  for shot in $(seq 40); do
    import -window "$window" "$work/shot.png"
    # every colour on the screen is one of the show's
    strange=$(convert "$work/shot.png" -unique-colors txt:- | grep -o '#[0-9A-F]\{6\}' | grep -vxFf "$work/palette.txt" | head -n 3 || true)
    [ -z "$strange" ] || fail "colours that are not on the show's palette: $strange"
    convert "$work/shot.png" -fill black +opaque white -fill white -opaque white -colorspace gray "$work/white.png"
    one=$(compare -metric AE "$work/white.png" "$work/text1.png" null: 2>&1 || true)
    two=$(compare -metric AE "$work/white.png" "$work/text2.png" null: 2>&1 || true)
    bright=$(convert "$work/shot.png" -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
    if [ "$one" = 0 ]; then
      seen=$((seen + 1))
      [ $seen -ge 2 ] && break
    elif [ "$two" != 0 ] && [ "$bright" != 0 ]; then
      fail "shot $shot: the white pixels are neither banner text ($one and $two pixels off)"
    fi
    sleep 0.1
  done
  [ $seen -ge 1 ] || fail "banner text 1 was never seen"
  hold_escape
  expect_orderly_end
  ;;
escape)
  start
  sleep 0.5
  kill -0 "$quavers_pid" || fail "the show ended by itself"
  hold_escape
  expect_orderly_end
  ;;
tap)
  for run in 1 2 3; do
    start
    sleep 0.5
    focus
    xdotool key --delay 0 Escape
    expect_orderly_end
    echo "tap $run: ended"
  done
  ;;
close)
  start
  wmctrl -i -c "$window"
  expect_orderly_end
  ;;
fullscreen)
  start
  size_becomes 1600x1200 || fail "the window is $(size)"
  for chord in F11 alt+Return; do
    focus
    xdotool key "$chord"
    size_becomes 1920x1440 || fail "$chord: no fullscreen (the window is $(size))"
    focus
    xdotool key "$chord"
    size_becomes 1600x1200 || fail "$chord: the window's size did not come back (it is $(size))"
  done
  focus
  xdotool key a Up space Return
  sleep 0.5
  kill -0 "$quavers_pid" || fail "other keys ended the show"
  hold_escape
  expect_orderly_end
  ;;
minimised)
  start
  sleep 1
  xdotool windowminimize --sync "$window"
  sleep 1
  before=$(cpu_seconds)
  sleep 3
  after=$(cpu_seconds)
  used=$(awk -v a="$before" -v b="$after" 'BEGIN {print b - a}')
  echo "minimised: $used processor seconds in 3 s"
  awk -v u="$used" 'BEGIN {exit !(u <= 0.06)}' || fail "minimised, it used $used processor seconds in 3 s"
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowmap --sync "$window"
  sleep 0.5
  kill -0 "$quavers_pid" || fail "the show ended while minimised"
  hold_escape
  expect_orderly_end
  ;;
textscreen)
  start detached
  hold_escape
  # the farewell's text screen in the window: its top row is the bar, and
  # the title says how to close it
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^quavers - press any key or close this window$' 2>/dev/null |
      head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window with the farewell titled with how to close it: $(xdotool search --onlyvisible --name quavers getwindowname %@ 2>/dev/null)"
  sleep 1
  kill -0 "$quavers_pid" || fail "the program ended without showing the farewell"
  import -window "$window" "$work/text.png"
  # the bar's left end is DAC entry 5, (0, 40, 10) in 6 bits
  colour=$(convert "$work/text.png" -crop 1x1+4+46 -format '#%[hex:p{0,0}]' info:)
  [ "$colour" = "#00A228" ] || fail "the bar's left end is $colour, not #00A228"
  focus
  xdotool key space
  for _ in $(seq 100); do
    kill -0 "$quavers_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$quavers_pid" 2>/dev/null && fail "a key did not end the farewell screen"
  code=0
  wait "$quavers_pid" || code=$?
  quavers_pid=""
  [ "$code" = 0 ] || fail "exit code $code"
  [ ! -s "$work/stdout" ] || fail "with no standard output, something reached the terminal: $(od -c "$work/stdout" | head -n 3)"
  ;;
*)
  echo "usage: window_wine_test.sh banner|escape|close|fullscreen|minimised|textscreen QUAVERS_EXE REFERENCE_EXE" >&2
  exit 2
  ;;
esac
echo "ok ($case_name)"
