#!/usr/bin/env bash
# Builds the show and opens it (installing what a fresh Debian machine
# lacks): in a window when there is a display, else in this terminal.
# Hold Esc to end it (Alt+Enter or F11: fullscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base window
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quavers quavers-render
exec ./build/release/platform/linux/quavers
