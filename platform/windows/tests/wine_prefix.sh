#!/usr/bin/env bash
# wine_prefix.sh make|stop PREFIX: the wine prefix of one test run.
#   make: removes what an earlier run left and makes the prefix afresh (the
#         first start of wine in a new prefix takes seconds to tens of
#         seconds), so every run starts from the same clean Windows;
#   stop: ends the prefix's wine server and its processes.
set -euo pipefail
action=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all
command -v wine >/dev/null || { echo "wine_prefix: no wine (scripts/deps/windows.txt)" >&2; exit 1; }
case $action in
  make)
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
    # no display: the prefix's desktop process must not hold one that a
    # later test's window would not be on
    env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i
    wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "wine_prefix: wineboot made no prefix in $prefix" >&2; exit 1; }
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine_prefix.sh make|stop PREFIX" >&2
    exit 2
    ;;
esac
