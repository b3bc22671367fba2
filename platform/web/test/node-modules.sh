#!/usr/bin/env bash
# Installs playwright-core into platform/web/node_modules from the
# committed lockfile (npm ci), when it is missing or older than the
# lockfile. Never downloads a browser: the tests drive Debian's Chromium.
set -euo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
command -v node >/dev/null || { echo "node-modules: no node (scripts/deps/web.txt installs nodejs)" >&2; exit 1; }
command -v npm >/dev/null || { echo "node-modules: no npm beside node $(node --version)" >&2; exit 1; }
major=$(node -p 'process.versions.node.split(".")[0]')
# Debian 12 ships Node.js 18; playwright-core 1.61 is the last that runs on it
[ "$major" -ge 18 ] || { echo "node-modules: playwright-core needs Node.js 18 or later, this is $(node --version)" >&2; exit 1; }
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
# one installer at a time: parallel test runs share the folder
lock="${TMPDIR:-/tmp}/quavers-node-modules-$(printf %s "$web" | md5sum | cut -c1-12).lock"
exec 9>"$lock"
flock -w 600 9 || { echo "node-modules: another install holds $lock" >&2; exit 1; }
stamp="$web/node_modules/.package-lock.json"
if [ -f "$stamp" ] && [ -d "$web/node_modules/playwright-core" ] && [ "$stamp" -nt "$web/package-lock.json" ]; then
  exit 0
fi
cd "$web"
timeout 600 npm ci --no-audit --no-fund --loglevel=error
