#!/usr/bin/env bash
# Instructions per composed frame (ClearFrame, DrawNotes, DrawBanner) over
# the golden tick script, counted by callgrind inside golden::Compose only:
# the replay that derives each frame's inputs is not counted.
#
#   bench/callgrind.sh [BUILD_DIR] [PATH...]    PATH: portable avx2 best
#
# BUILD_DIR defaults to build/dev. valgrind runs no AVX-512, so the avx512
# path cannot be counted here, and "best" is what the show would pick on
# valgrind's processor.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
shift || true
paths=("$@")
[ ${#paths[@]} -gt 0 ] || paths=(portable avx2 best)
tool="$build/bench/quavers_compose_frames"
[ -x "$tool" ] || { echo "callgrind.sh: $tool is not built (cmake --build $build --target quavers_compose_frames)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 1; }
frames=$(tr ',' '\n' < tests/golden/ticks.txt | awk -F'*' 'NF { n += (NF == 2 ? $2 : 1) } END { print n }')
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-10s %14s %12s\n' path instructions per-frame
for path in "${paths[@]}"; do
  timeout 600 valgrind --tool=callgrind --callgrind-out-file="$out/$path.out" \
    --toggle-collect='golden::Compose(*' "$tool" "$path" 1 >"$out/$path.log" 2>&1 ||
    { cat "$out/$path.log" >&2; echo "callgrind.sh: the $path run failed" >&2; exit 1; }
  total=$(awk '/^totals:/ { print $2 }' "$out/$path.out")
  printf '%-10s %14d %12d\n' "$path" "$total" $((total / frames))
done
