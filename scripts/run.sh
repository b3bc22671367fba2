#!/usr/bin/env bash
# Builds the show and opens it (installing what a fresh Debian machine
# lacks): in a window when there is a display, else in this terminal.
# Hold Esc to end it (Alt+Enter or F11: fullscreen). The show runs in the
# folder it was started from, so F12's pictures land there when there is
# no pictures folder, not in the checkout. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(
  cd "$root"
  bash scripts/install-deps.sh base window
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target quavers quavers-render
)
exec "$root/build/release/platform/linux/quavers" "$@"
