# wine_display.sh, sourced by the wine tests that need a screen:
#   start_wine_display WIDTHxHEIGHT FIRST
# starts an Xvfb of that size on the first display number from FIRST (plus
# this shell's pid, so tests side by side pick different ones) that nobody
# answers on, exports DISPLAY, starts openbox on it and restarts the wine
# prefix's server there; sets xvfb_pid and manager_pid, which
# stop_wine_display ends. Uses fail (the test's) when anything does not
# come up. stop_wine_display ends the prefix's server only when
# start_wine_display restarted it: a test that never took a display (one
# that runs beside the others) leaves their wine processes running.
xvfb_pid="" manager_pid="" wine_display_started=""

start_wine_display() {
  local size=$1 first=$2 n
  wine_display_started=1
  for n in $(seq $((first + $$ % 500)) $((first + 49 + $$ % 500))); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      xdotool getdisplaygeometry --display ":$n" >/dev/null 2>&1 && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ "$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' ')" = "$xvfb_pid" ]; then
      export DISPLAY=":$n"
      break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  [ -n "$xvfb_pid" ] || fail "Xvfb did not start"
  openbox --sm-disable >/dev/null 2>&1 &
  manager_pid=$!
  for _ in $(seq 200); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
  done
  wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"
  # the wine server of the prefix starts afresh on this display
  wineserver -k 2>/dev/null || true
}

stop_wine_display() {
  [ -n "$wine_display_started" ] || return 0
  wineserver -k 2>/dev/null || true
  [ -n "$manager_pid" ] && kill "$manager_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
