#!/usr/bin/env bash
# Frame rate of the DOS build on emulated 386s: runs QUAVERSB.COM (the
# benchmark build, which ends itself after 182 timer ticks) in DOSBox at
# each fixed speed and reports frames per second of emulated time. The
# count is exact for the emulated machine: at fixed cycles DOSBox gives
# the same result on any host fast enough to keep up.
#
#   bench_dosbox.sh QUAVERSB.COM [CYCLES...]     (default: 3000 8000 20000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../dosbox_session.sh"
com=$1
shift
speeds=("$@")
[ ${#speeds[@]} -gt 0 ] || speeds=(3000 8000 20000)
work=$(mktemp -d /tmp/quavers-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "QUAVERS.COM on a 386 in DOSBox (normal core, S3 VGA), frames per second of emulated time:"
for cycles in "${speeds[@]}"; do
  dir=$work/$cycles
  mkdir -p "$dir"
  cp "$com" "$dir/QUAVERSB.COM"
  session_config "$dir" "fixed $cycles"
  batch_line "$dir" "@ECHO OFF"
  batch_run "$dir" "QUAVERSB.COM > OUT.TXT" RC.TXT
  batch_line "$dir" "ECHO done>DONE.TXT"
  HOME=$dir SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy timeout 120 dosbox -conf "$dir/dosbox.conf" \
    >"$dir/dosbox.log" 2>&1 </dev/null || true
  result=$(tr -d '\r' <"$dir/OUT.TXT" 2>/dev/null | sed -n 's/^frames=\([0-9]*\) ticks=\([0-9]*\)$/\1 \2/p')
  if [ -z "$result" ] || [ "$(read_code "$dir/RC.TXT")" != 0 ]; then
    echo "cycles $cycles: the run failed (exit code $(read_code "$dir/RC.TXT"))" >&2
    exit 1
  fi
  read -r frames ticks <<<"$result"
  # frames 1..N began within the counted ticks: N - 1 whole frames
  awk -v c="$cycles" -v f="$frames" -v t="$ticks" \
    'BEGIN { printf "  cycles %6s: %4d frames in %3d ticks = %5.1f frames/s\n", c, f, t, (f - 1) * 1193182 / 65536 / t }'
done
