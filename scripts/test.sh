#!/usr/bin/env bash
# Builds everything and passes every test: the optimised build (all tests,
# the external ones that drive emulators, windows and browsers included),
# the whole suite once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Windows program (cross-built with
# mingw-w64) with its tests under wine, its ZIP and installer made and the
# installer installed there, then the other processors: the release build
# with warnings as errors (-O3), and the core, the headless host and the
# tests that need no target library cross-built for s390x (big-endian),
# aarch64 and i686 (32-bit) and run under qemu-user; last the fuzz targets
# for a bounded time each.
#
#   scripts/test.sh [STAGE...]   stages: dev asan windows cross fuzz (all by default)
set -euo pipefail
cd "$(dirname "$0")/.."
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(dev asan windows cross fuzz)
for stage in "${stages[@]}"; do
  case "$stage" in
    dev|asan|windows|cross|fuzz) ;;
    *) echo "test.sh: no stage '$stage' (dev asan windows cross fuzz)" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh
jobs=$(nproc)
for stage in "${stages[@]}"; do
  case "$stage" in
    dev|windows)
      echo "== $stage: configure and build"
      cmake --preset "$stage" >/dev/null
      cmake --build --preset "$stage" -j "$jobs"
      echo "== $stage: test"
      # The external tests drive real-time programs (DOSBox, Chromium, a window
      # manager, tmux, wine) on a shared machine: a timing failure gets one
      # more try, a real fault fails both.
      ctest --preset "$stage" -j "$jobs" -LE external
      ctest --preset "$stage" -j "$jobs" -L external --repeat until-pass:2
      ;;
    asan)
      echo "== asan: configure and build"
      cmake --preset asan >/dev/null
      cmake --build --preset asan -j "$jobs"
      echo "== asan: test"
      ctest --preset asan -j "$jobs"
      ;;
    cross)
      # GCC 12 at -O3 with every warning an error: what a release build
      # compiles must draw no warning, not only the dev build's -O2.
      echo "== release-strict: configure and build"
      cmake --preset release-strict >/dev/null
      cmake --build --preset release-strict -j "$jobs"
      # The same frames on every processor: big-endian, 64-bit ARM, 32-bit.
      for preset in cross-s390x cross-aarch64 cross-i686; do
        echo "== $preset: configure and build"
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j "$jobs"
        echo "== $preset: test under qemu"
        ctest --preset "$preset" -j "$jobs"
      done
      ;;
    fuzz)
      echo "== fuzz: configure, build and run"
      cmake --preset fuzz >/dev/null
      cmake --build --preset fuzz -j "$jobs"
      ctest --preset fuzz -j "$jobs"
      ;;
  esac
done
