#!/usr/bin/env bash
# How fast quavers-render writes each format: for every output alone, the
# wall time and the processor time (user + system) of a render of SECONDS
# of show, per second of show, and the size written. A figure under 1.0 s
# of wall time per second of show renders faster than the show plays.
#
#   bench/render_speed.sh [--seconds N] [--runs K] [--build DIR] [FORMAT...]
#
# FORMAT: raw png gif mp4 mkv webm (default: all but webm). N defaults to
# 60, K (runs of each, the fastest kept) to 1, DIR to build/release. The
# machine's load average is printed before and after: a busy machine
# stretches the wall times, not the processor times.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
runs=1
build=build/release
formats=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    raw | png | gif | mp4 | mkv | webm) formats+=("$1"); shift ;;
    *) echo "usage: bench/render_speed.sh [--seconds N] [--runs K] [--build DIR] [raw png gif mp4 mkv webm]..." >&2; exit 2 ;;
  esac
done
[ ${#formats[@]} -gt 0 ] || formats=(raw png gif mp4 mkv)
tool="$build/tools/quavers-render"
[ -x "$tool" ] || { echo "render_speed.sh: $tool is not built (cmake --build $build --target quavers-render)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors; $seconds s of show, best of $runs"
printf '%-5s %9s %12s %9s %12s %12s\n' format wall-s wall-per-s cpu-s cpu-per-s bytes
for format in "${formats[@]}"; do
  case $format in
    raw) args=(--raw "$out/show.raw") ;;
    png) args=(--png "$out/png") ;;
    gif) args=(--gif "$out/show.gif") ;;
    *) args=(--video "$out/show.$format") ;;
  esac
  best=
  for ((run = 0; run < runs; run++)); do
    rm -rf "${out:?}"/*
    # bash's own clock: real, user and system seconds of the render alone
    TIMEFORMAT='%R %U %S'
    { time "$tool" --realtime "$seconds" --quiet "${args[@]}" >/dev/null 2>"$out/err"; } 2>"$out/time" ||
      { cat "$out/err" >&2; echo "render_speed.sh: the $format render failed" >&2; exit 1; }
    read -r wall user system <"$out/time"
    if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best="$wall $user $system"
    fi
  done
  read -r wall user system <<<"$best"
  # the file, or the PNG folder's frames
  bytes=$(find "$out" -type f -name 'show.*' -o -type f -path "$out/png/*" | xargs -r stat -c %s |
    awk '{ n += $1 } END { print n + 0 }')
  awk -v f="$format" -v w="$wall" -v u="$user" -v s="$system" -v show="$seconds" -v b="$bytes" \
    'BEGIN { printf "%-5s %9.2f %12.3f %9.2f %12.3f %12d\n", f, w, w / show, u + s, (u + s) / show, b }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
