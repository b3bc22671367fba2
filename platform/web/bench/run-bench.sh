#!/usr/bin/env bash
# Builds the page (scripts/web.sh) and runs the browser benchmark on it:
#   platform/web/bench/run-bench.sh [SECONDS]     (10 by default)
set -euo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$web/../.." && pwd)
bash "$web/test/node-modules.sh"
bash "$root/scripts/web.sh" >/dev/null 2>&1 || bash "$root/scripts/web.sh"
cd "$web"
timeout 300 node bench/browser-bench.mjs "$root/build/web-wasm/site" "${1:-10}"
