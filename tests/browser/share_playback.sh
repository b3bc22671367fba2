#!/usr/bin/env bash
# The shared files in Debian's Chromium (see share_playback.mjs):
#   share_playback.sh QUAVERS_RENDER
# Every file is made with the render tool's defaults.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 QUAVERS_RENDER" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../../platform/web/test/node-modules.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timeout 120 "$1" --quiet --realtime 10 --gif "$work/show.gif" >/dev/null
timeout 120 "$1" --quiet --ticks 0*30 --png "$work/frames" >/dev/null
mv "$work/frames/frame_000030.png" "$work/show.png"
timeout 300 "$1" --quiet --realtime 2 --video "$work/show.mp4" >/dev/null
timeout 300 "$1" --quiet --realtime 2 --video "$work/show.webm" >/dev/null
timeout 300 node "$here/share_playback.mjs" "$work"
