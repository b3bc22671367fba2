#!/usr/bin/env bash
# How small and how fast our GIFs are beside the usual ways to make one: for
# SECONDS of the show (default 10) at 320 x 200 and 640 x 480, 25 and 50
# frames a second, the bytes and the processor time (user + system) of
#   ours     quavers-render --gif
#   O3       gifsicle -O3 run on our GIF (the lossless optimiser; its time is
#            its own, after ours)
#   ffmpeg   ffmpeg's palette GIF (palettegen, then paletteuse without
#            dithering) made from the lossless .mkv of the same seconds;
#            the time is ffmpeg's alone, the .mkv made before
# and whether gifsicle's GIF shows the same pictures as ours ("O3 = us":
# ffmpeg decodes both to RGB; ffmpeg's own GIF is not lossless).
#
#   bench/gif_size.sh [--seconds N] [--build DIR] [--old RENDER]
#
# DIR defaults to build/release. --old names another quavers-render (an
# older build) whose default GIF is measured too, with gifsicle -O3 on it.
# Needs gifsicle and ffmpeg (scripts/deps/perf.txt). The load average is
# printed before and after: a busy machine stretches the wall times, not
# the processor times.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=10
build=build/release
old=
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --old) old=$2; shift 2 ;;
    *) echo "usage: bench/gif_size.sh [--seconds N] [--build DIR] [--old RENDER]" >&2; exit 2 ;;
  esac
done
tool="$build/tools/quavers-render"
[ -x "$tool" ] || { echo "gif_size.sh: $tool is not built (cmake --build $build --target quavers-render)" >&2; exit 1; }
for program in gifsicle ffmpeg; do
  command -v "$program" >/dev/null || { echo "gif_size.sh: $program is missing: bash scripts/install-deps.sh perf" >&2; exit 1; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Runs a command; prints the processor seconds it took.
cpu() {
  TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>"$out/err"; } 2>"$out/time" || { cat "$out/err" >&2; echo "gif_size.sh: failed: $*" >&2; exit 1; }
  awk '{ printf "%.2f", $1 + $2 }' "$out/time"
}
# The GIF's pictures as RGB, one line per image's worth of bytes, hashed.
pictures() { ffmpeg -v error -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1; }
size() { stat -c %s "$1"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors; $seconds s of show"
printf '| %-9s | %3s | %11s | %6s | %11s | %6s | %5s | %11s | %6s | %-7s |\n' \
  size fps "ours bytes" cpu-s "O3 bytes" cpu-s "O3/us" "ffmpeg" cpu-s "O3 = us"
printf '|%s|\n' "-----------|-----|-------------|--------|-------------|--------|-------|-------------|--------|---------"
"$tool" --realtime "$seconds" --quiet --video "$out/show.mkv" >/dev/null
for size in 320x200 640x480; do
  for fps in 25 50; do
    ours=$(cpu "$tool" --realtime "$seconds" --quiet --gif "$out/ours.gif" --size "$size" --fps "$fps")
    o3=$(cpu gifsicle -O3 "$out/ours.gif" -o "$out/o3.gif")
    w=${size%x*} h=${size#*x}
    ff=$(cpu ffmpeg -v error -y -i "$out/show.mkv" -filter_complex \
      "fps=$fps,scale=$w:$h:flags=neighbor,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none" \
      "$out/ffmpeg.gif")
    same=yes
    [ "$(pictures "$out/o3.gif")" = "$(pictures "$out/ours.gif")" ] || same=no
    printf '| %-9s | %3s | %11d | %6s | %11d | %6s | %5.3f | %11d | %6s | %-7s |\n' "$size" "$fps" \
      "$(size "$out/ours.gif")" "$ours" "$(size "$out/o3.gif")" "$o3" \
      "$(awk -v a="$(size "$out/o3.gif")" -v b="$(size "$out/ours.gif")" 'BEGIN { print a / b }')" \
      "$(size "$out/ffmpeg.gif")" "$ff" "$same"
  done
done
if [ -n "$old" ]; then
  # the older build's default GIF (640 x 480, 50 a second) and gifsicle -O3 on it
  t=$(cpu "$old" --realtime "$seconds" --quiet --gif "$out/old.gif")
  t3=$(cpu gifsicle -O3 "$out/old.gif" -o "$out/old-o3.gif")
  "$tool" --realtime "$seconds" --quiet --gif "$out/ours.gif" >/dev/null
  echo
  echo "older build, default GIF: $(size "$out/old.gif") bytes ($t s); gifsicle -O3 on it: $(size "$out/old-o3.gif") bytes ($t3 s);"
  echo "ours: $(size "$out/ours.gif") bytes, $(awk -v a="$(size "$out/ours.gif")" -v b="$(size "$out/old-o3.gif")" 'BEGIN { printf "%.3f", a / b }') of that;" \
    "the same pictures: $([ "$(pictures "$out/old.gif")" = "$(pictures "$out/ours.gif")" ] && echo yes || echo NO)"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
