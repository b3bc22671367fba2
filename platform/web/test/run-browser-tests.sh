#!/usr/bin/env bash
# The browser tests of the web page, as CTest runs them:
#   run-browser-tests.sh BUILD_DIR QUAVERS_RENDER
# builds the page into BUILD_DIR/site (scripts/web.sh), installs
# playwright-core from the committed lockfile when node_modules is missing
# or stale, renders the expected banner masks and farewell with the headless
# host, and runs browser.test.mjs against the page in Debian's Chromium.
# Every step is bounded in time; anything missing fails the run.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR QUAVERS_RENDER" >&2; exit 2; }
build=$(mkdir -p "$1" && cd "$1" && pwd)
render=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
web=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$web/../.." && pwd)

bash "$web/test/node-modules.sh"
QUAVERS_WERROR=ON timeout 600 bash "$root/scripts/web.sh" --build-dir "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One frame with a step of 1 shows text 1; a first step of 150 switches
# straight to text 2.
timeout 60 "$render" --ticks 0 --raw "$work/text1.raw" >"$work/farewell.txt"
timeout 60 "$render" --ticks 149 --raw "$work/text2.raw" >/dev/null
# the same for the board that a test names in the page's address
board=(--board-name "MY BBS" --board-number "555-1234")
timeout 60 "$render" --ticks 0 --raw "$work/board1.raw" "${board[@]}" >"$work/board-farewell.txt"
timeout 60 "$render" --ticks 149 --raw "$work/board2.raw" "${board[@]}" >/dev/null

export QUAVERS_SITE="$build/site"
export QUAVERS_TEXT1="$work/text1.raw"
export QUAVERS_TEXT2="$work/text2.raw"
export QUAVERS_FAREWELL="$work/farewell.txt"
export QUAVERS_BOARD_TEXT1="$work/board1.raw"
export QUAVERS_BOARD_TEXT2="$work/board2.raw"
export QUAVERS_BOARD_FAREWELL="$work/board-farewell.txt"
cd "$web"
# one file, whose tests node:test runs one after the other (as on Node 18,
# which has no --test-concurrency)
timeout 600 node --test test/browser.test.mjs
timeout 300 node --test test/firefox.test.mjs
