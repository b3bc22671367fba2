#!/usr/bin/env bash
# saver_wine_test.sh CASE QUAVERS_SCR REFERENCE_EXE PREVIEW_PARENT_EXE:
# quavers.scr under wine on a virtual X server (Xvfb, 1600 x 1200, so the
# show fills it 5 x 6 screen pixels a picture pixel) with openbox, in the
# run's wine prefix (WINEPREFIX). Cases:
#   fullscreen  /s: a window over the whole screen showing the show's
#               frames (only its colours, the white pixels banner text);
#               a key ends it at once: exit 0, nothing written
#   mouse       /s: a move of a pixel or two does not end it, a click does,
#               and so does a longer move
#   preview     /p HWND, in a window the test makes (preview_parent.exe):
#               a visible child window over all of it; closing that window
#               ends it, exit 0. (Whether its pixels reach the screen is not
#               looked at: wine 8 shows nothing that a process draws into a
#               child window of another process's window.)
#   settings    /c, /C:HWND and no arguments: a dialog named quavers that
#               Enter closes, exit 0
#   arguments   bad arguments: one line naming the fault, exit 2 (no display)
set -euo pipefail
case_name=$1
scr=$2
reference=$3
parent=$4
: "${WINEPREFIX:?the wine prefix of the test run}"
export WINEDEBUG=-all
fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}
command -v wine >/dev/null || fail "wine is missing (scripts/deps/windows.txt)"

work=$(mktemp -d)
scr_pid=""
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
cleanup() {
  [ -n "$scr_pid" ] && kill "$scr_pid" 2>/dev/null || true
  stop_wine_display
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$case_name" = arguments ]; then
  check() {  # expected_line args...
    local want=$1 code=0
    shift
    env -u DISPLAY wine "$scr" "$@" >"$work/out" 2>/dev/null </dev/null || code=$?
    [ "$code" = 2 ] || fail "quavers.scr $*: exit $code, expected 2"
    printf '%s\r\n' "$want" | cmp -s - "$work/out" || fail "quavers.scr $*: wrote '$(cat "$work/out")', expected '$want'"
  }
  usage=" (quavers.scr takes /s, /p HWND or /c)"
  check "quavers: unknown argument '/x'$usage" /x
  check "quavers: unknown argument '--help'$usage" --help
  check "quavers: /p needs the window to preview in$usage" /p
  check "quavers: 'desk' is not a window handle$usage" /p desk
  check "quavers: unexpected argument 'more'$usage" /s more
  echo "ok ($case_name)"
  exit 0
fi

for tool in Xvfb openbox xdotool wmctrl convert compare import wineserver; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps/windows.txt)"
done

start_wine_display 1600x1200 350
wine "$reference" "$(winepath -w "$work")" || fail "banner_reference failed"
convert "$work/text1.pgm" -filter point -resize 1600x1200\! -threshold 50% "$work/text1.png"
convert "$work/text2.pgm" -filter point -resize 1600x1200\! -threshold 50% "$work/text2.png"

# Waits for a visible window named $1; sets window.
find_window() {
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return 0
    [ -n "$scr_pid" ] && ! kill -0 "$scr_pid" 2>/dev/null && fail "quavers.scr ended before its window showed: $(cat "$work/stderr")"
    sleep 0.1
  done
  fail "no window named $1"
}

# The whole screen shows a frame of the show: only its colours, its white
# pixels one of the banner's texts (not all black). Waits up to 30 s.
shows_the_show() {
  local last="nothing"
  for _ in $(seq 150); do
    import -window root "$work/shot.png"
    strange=$(convert "$work/shot.png" -unique-colors txt:- | grep -o '#[0-9A-F]\{6\}' | grep -vxFf "$work/palette.txt" | head -n 3 || true)
    convert "$work/shot.png" -fill black +opaque white -fill white -opaque white -colorspace gray "$work/white.png"
    one=$(compare -metric AE "$work/white.png" "$work/text1.png" null: 2>&1 || true)
    two=$(compare -metric AE "$work/white.png" "$work/text2.png" null: 2>&1 || true)
    bright=$(convert "$work/shot.png" -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
    if [ -n "$strange" ]; then
      last="colours that are not on the show's palette: $strange"
    elif [ "$bright" = 0 ]; then
      last="black"
    elif [ "$one" != 0 ] && [ "$two" != 0 ]; then
      last="white pixels that are neither banner text ($one and $two pixels off)"
    else
      return 0
    fi
    sleep 0.2
  done
  fail "the screen never showed a frame of the show; the last look: $last"
}

# Exit code 0 within seconds ($1), nothing written.
expect_quiet_end() {
  local code=0
  for _ in $(seq $(($1 * 20))); do
    kill -0 "$scr_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$scr_pid" 2>/dev/null && fail "quavers.scr did not end within $1 s"
  wait "$scr_pid" || code=$?
  scr_pid=""
  [ "$code" = 0 ] || fail "exit code $code: $(cat "$work/stderr")"
  [ ! -s "$work/stdout" ] || fail "a screen saver wrote: $(od -c "$work/stdout" | head -n 3)"
}

start_full_screen() {
  xdotool mousemove 800 600
  wine "$scr" /s >"$work/stdout" 2>"$work/stderr" &
  scr_pid=$!
  find_window '^quavers$'
  geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
  [ "$geometry" = 1600x1200 ] || fail "the screen saver's window is $geometry, not the whole screen"
  shows_the_show
}

case $case_name in
fullscreen)
  start_full_screen
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  sleep 0.3
  xdotool key a
  expect_quiet_end 5
  ;;
mouse)
  start_full_screen
  xdotool mousemove 802 601
  sleep 1
  kill -0 "$scr_pid" 2>/dev/null || fail "a move of two pixels ended it"
  xdotool click 1
  expect_quiet_end 5
  start_full_screen
  xdotool mousemove 900 700
  expect_quiet_end 5
  ;;
preview)
  wine "$parent" "$scr" 3 >"$work/parent" 2>"$work/stderr" &
  scr_pid=$!
  find_window '^quavers preview parent$'
  code=0
  wait "$scr_pid" || code=$?
  scr_pid=""
  [ "$code" = 0 ] || fail "preview_parent ended with $code: $(tr -d '\r' <"$work/parent" | tr '\n' ' ')"
  [ "$(tr -d '\r' <"$work/parent")" = $'child 1600x1200\nexit 0' ] || fail "preview_parent saw: $(cat "$work/parent")"
  ;;
settings)
  for arguments in /c "/C:$((0x10020))" ""; do
    # shellcheck disable=SC2086
    wine "$scr" $arguments >"$work/stdout" 2>"$work/stderr" &
    scr_pid=$!
    find_window '^quavers$'
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
    sleep 0.3
    xdotool key Return
    expect_quiet_end 10
  done
  ;;
*)
  echo "usage: saver_wine_test.sh fullscreen|mouse|preview|settings|arguments QUAVERS_SCR REFERENCE_EXE PREVIEW_PARENT_EXE" >&2
  exit 2
  ;;
esac
echo "ok ($case_name)"
