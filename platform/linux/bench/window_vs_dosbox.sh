#!/usr/bin/env bash
# The window's share of a processor core against DOSBox's for the same
# show, in one run: quavers-window-bench on a 960 x 720 Xvfb screen, then
# QUAVERSB.COM (the show, ended after 10 s of timer ticks) in DOSBox on an
# Xvfb screen of its own (386, 20,000 cycles, the 3x scaler), both about
# 10 s; prints the two shares and their ratio.
#
#   window_vs_dosbox.sh [BUILD_DIR]     (default build/dev)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=platform/dos/dosbox_session.sh
source "$root/platform/dos/dosbox_session.sh"
build=${1:-$root/build/dev}
bench=$build/platform/linux/quavers-window-bench
com=$build/platform/dos/QUAVERSB.COM
for file in "$bench" "$com"; do
  [ -f "$file" ] || { echo "window_vs_dosbox.sh: $file is not built" >&2; exit 1; }
done
work=$(mktemp -d /tmp/quavers-share.XXXXXX)
trap 'stop_xvfb; rm -rf "$work"' EXIT

window=$("$bench" --screen 960x720 --seconds 10 | sed -n 's/^program CPU: *\([0-9.]*\) %.*/\1/p')
[ -n "$window" ] || { echo "window_vs_dosbox.sh: the window benchmark failed" >&2; exit 1; }

cp "$com" "$work/QUAVERSB.COM"
session_config "$work" "fixed 20000"
sed -i -e 's/^scaler=none$/scaler=normal3x/' -e 's/^aspect=false$/aspect=true/' "$work/dosbox.conf"
batch_line "$work" "@ECHO OFF"
batch_line "$work" "QUAVERSB.COM > OUT.TXT"
start_xvfb
TIMEFORMAT='%R %U %S'
times=$( { time HOME=$work SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" \
  >"$work/dosbox.log" 2>&1 </dev/null; } 2>&1 )
grep -q '^frames=' "$work/OUT.TXT" || { echo "window_vs_dosbox.sh: the DOSBox run failed" >&2; exit 1; }
dosbox=$(awk '{ printf "%.2f", 100 * ($2 + $3) / $1 }' <<<"$times")
echo "window at 960x720:             $window % of one core"
echo "DOSBox (386, 20000 cycles, 3x): $dosbox % of one core"
awk -v w="$window" -v d="$dosbox" 'BEGIN { printf "ratio:                         %.3f (goal at most 0.2)\n", w / d }'
