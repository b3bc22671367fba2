#!/usr/bin/env bash
# Builds the page (scripts/web.sh) and runs the browser benchmark on it:
#   platform/web/bench/run-bench.sh [SECONDS [ROUNDS]]     (8 s, 5 rounds by default)
set -euo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$web/../.." && pwd)
bash "$web/test/node-modules.sh"
bash "$root/scripts/web.sh" >/dev/null 2>&1 || bash "$root/scripts/web.sh"
cd "$web"
timeout 1800 node bench/browser-bench.mjs "$root/build/web-wasm/site" "${1:-8}" "${2:-5}"
