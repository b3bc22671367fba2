#!/usr/bin/env bash
# The show in real terminals, side by side with timg playing the show's own
# video in the same terminal at about the same size: the processor time of
# the player and of the terminal (each a share of one core), and the
# pictures a second the player sends. On a virtual X server; not part of
# the test command.
#
#   bench/terminal_pictures/run.sh [BUILD_DIR] [SECONDS] [RUNS]
#
# BUILD_DIR holds quavers and quavers-render (default build/dev); each run
# is measured for SECONDS (default 8) after 2 seconds of warming up; RUNS,
# a regular expression, picks the runs by name (default: all).
#
# Runs, each in a terminal of its own:
#   kitty 1000 x 760 pixels: quavers (kitty graphics, 960 x 720) and
#     timg -pk -U (kitty graphics, the 320 x 200 video fitted: 1000 x 625)
#   xterm as a VT340 with 256 registers, 110 x 42 cells of 6 x 13: quavers
#     (sixel, 640 x 480) and timg -pq -U (quarter blocks: Debian's timg
#     1.4.5 is built without sixel)
# The bytes each player writes pass through script(1), which counts the
# pictures (its own processor time is not counted).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
seconds=${2:-8}
runs=${3:-.}
quavers=$build/platform/linux/quavers
render=$build/tools/quavers-render
for tool in Xvfb xterm kitty timg script python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/deps/tests.txt, perf.txt)" >&2; exit 1; }
done
[ -x "$quavers" ] && [ -x "$render" ] || { echo "run.sh: build quavers and quavers-render in $build first" >&2; exit 1; }

work=$(mktemp -d /tmp/quavers-terminal-pictures.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "run.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

"$render" --realtime 20 --video "$work/show.mkv" --quiet >/dev/null

# The player under script(1), its pid in a file.
cat >"$work/play.sh" <<'EOF'
#!/bin/sh
pidfile=$1 typescript=$2
shift 2
exec script -q -f -e -c "echo \$\$ > '$pidfile'; exec $*" "$typescript"
EOF
chmod +x "$work/play.sh"

# user + system ticks of a process (0 once it is gone)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)

# measure NAME PATTERN TERMINAL... -- PLAYER...
measure() {
  local name=$1 pattern=$2
  shift 2
  local terminal=() player=()
  while [ "$1" != "--" ]; do terminal+=("$1"); shift; done
  shift
  player=("$@")
  [[ $name =~ $runs ]] || return 0
  local dir=$work/$name
  mkdir -p "$dir"
  "${terminal[@]}" "$work/play.sh" "$dir/pid" "$dir/typescript" "${player[@]}" >/dev/null 2>&1 &
  local term=$!
  pids+=("$term")
  for _ in $(seq 300); do [ -s "$dir/pid" ] && break; sleep 0.1; done
  [ -s "$dir/pid" ] || { echo "run.sh: $name did not start" >&2; return 1; }
  local pid
  pid=$(cat "$dir/pid")
  sleep 2
  local t0 p0 x0 s0 t1 p1 x1 s1
  t0=$(ticks "$term") p0=$(ticks "$pid") x0=$(ticks "$xvfb") s0=$(stat -c %s "$dir/typescript")
  sleep "$seconds"
  t1=$(ticks "$term") p1=$(ticks "$pid") x1=$(ticks "$xvfb") s1=$(stat -c %s "$dir/typescript")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$term" 2>/dev/null || break; sleep 0.1; done
  kill "$term" 2>/dev/null || true
  python3 - "$dir/typescript" "$s0" "$s1" "$pattern" "$seconds" "$hz" "$name" \
    "$((p1 - p0))" "$((t1 - t0))" "$((x1 - x0))" <<'EOF'
import re, sys
path, s0, s1, pattern, seconds, hz, name, player, terminal, server = sys.argv[1:]
with open(path, 'rb') as f:
    f.seek(int(s0))
    data = f.read(int(s1) - int(s0))
pictures = len(re.findall(pattern.encode(), data))
share = lambda t: 100.0 * int(t) / int(hz) / float(seconds)
print(f"{name:<22} {pictures / float(seconds):6.1f} pictures/s  player {share(player):5.1f} %  "
      f"terminal {share(terminal):5.1f} %  sum {share(player) + share(terminal):5.1f} %  "
      f"(Xvfb {share(server):4.1f} %, {len(data) / float(seconds) / 1e6:5.1f} MB/s)")
EOF
}

kitty=(kitty --config NONE -o initial_window_width=1000 -o initial_window_height=760 -o remember_window_size=no)
xterm=(xterm -ti vt340 -xrm 'XTerm*decGraphicsID: vt340' -xrm 'XTerm*numColorRegisters: 256' -geometry 110x42+0+0 -e)
echo "$seconds s each, one core = 100 %; $(nproc) cores"
measure kitty-quavers '\x1b_G[^;\x1b]*a=T' "${kitty[@]}" -- env -u DISPLAY "$quavers"
measure kitty-timg-pk '\x1b_G[^;\x1b]*a=T' "${kitty[@]}" -- timg -pk -U --loops=-1 "$work/show.mkv"
measure xterm-quavers-sixel '\x1bP[0-9;]*q' "${xterm[@]}" -- env -u DISPLAY "$quavers"
measure xterm-timg-pq '\x1b\[[0-9]+A' "${xterm[@]}" -- timg -pq -U --loops=-1 "$work/show.mkv"
