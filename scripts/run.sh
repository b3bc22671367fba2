#!/usr/bin/env bash
# Builds the show and runs it (installing what a fresh Debian machine lacks).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
mkdir -p out
./build/dev/tools/quavers-render --realtime 20 --gif out/quavers.gif
echo "The show, 20 seconds of it, is in out/quavers.gif" >&2
