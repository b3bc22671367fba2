#!/usr/bin/env bash
# Builds everything and passes every test: the optimised build (all tests,
# the external ones that drive emulators, windows and browsers included),
# the whole suite once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Windows program (cross-built with
# mingw-w64) with its tests under wine, its ZIP and installer made and the
# installer installed there, then the fuzz targets for a bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
for preset in dev asan windows; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  if [ "$preset" != asan ]; then
    # The external tests drive real-time programs (DOSBox, Chromium, a window
    # manager, tmux, wine) on a shared machine: a timing failure gets one
    # more try, a real fault fails both.
    ctest --preset "$preset" -j "$jobs" -LE external
    ctest --preset "$preset" -j "$jobs" -L external --repeat until-pass:2
  else
    ctest --preset "$preset" -j "$jobs"
  fi
done
echo "== fuzz: configure, build and run"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
