#!/usr/bin/env bash
# Builds the show's web page (index.html, page.js, quavers.js, quavers.wasm)
# and the same page as one file to share, quavers.html, that also works
# opened from disk; from the same engine, scene and driver sources, with
# Debian's emscripten (installed when missing). Then says where the page
# is, or serves it.
#
#   scripts/web.sh                  build into build/web-wasm/site
#   scripts/web.sh --serve [PORT]   build, then serve it on http://127.0.0.1:PORT/ (8000)
#   scripts/web.sh --build-dir DIR  build into DIR/site instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/web-wasm"
serve=""
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || { echo "web.sh: --build-dir needs a folder" >&2; exit 2; }
                 build=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --serve) serve=1; shift
             if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then port=$1; shift; fi ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

groups=()
command -v emcc >/dev/null || groups+=(web)
# the web preset builds with CMake and Ninja
{ command -v cmake >/dev/null && command -v ninja >/dev/null; } || groups+=(base)
[ ${#groups[@]} -eq 0 ] || bash "$root/scripts/install-deps.sh" "${groups[@]}"
# Debian's emscripten runs its JavaScript optimizer on the machine's
# Node.js; when that is not Debian's own, it finds Debian's modules (acorn)
# only through NODE_PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# The web preset: the project configured with emscripten's toolchain file.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  echo "web.sh: $build was configured from another source folder; remove it, or build elsewhere with --build-dir" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" --preset web -DQUAVERS_WERROR="${QUAVERS_WERROR:-OFF}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
site="$build/site"
for f in index.html page.js quavers.js quavers.wasm quavers.html; do
  [ -f "$site/$f" ] || { echo "web.sh: the build left no $site/$f" >&2; exit 1; }
done

if [ -z "$serve" ]; then
  echo "The page is in $site: serve that folder with any static web server and open it, e.g." >&2
  echo "  scripts/web.sh --serve        (http://127.0.0.1:8000/)" >&2
  echo "or open $site/quavers.html, the page as one file, straight from disk (or mail it)." >&2
  exit 0
fi
exec node "$root/platform/web/serve.mjs" "$site" "$port"
