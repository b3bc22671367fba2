#!/usr/bin/env bash
# The telnet serving units as a Debian system with the package installed
# sees them: the build is installed with DESTDIR into a folder of the
# test's own under /usr (as the package lays it out), beside a copy of this
# system's own units (the targets ours depend on), and systemd-analyze
# reads that tree with --root; no running systemd is needed.
#   units_test.sh verify BUILD_DIR    systemd-analyze verify says nothing at all
#   units_test.sh security BUILD_DIR  the service's exposure score is at most 2.0
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 verify|security BUILD_DIR" >&2; exit 2; }
mode=$1 build=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed (package systemd)" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1 || { cat "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
units=$root/usr/lib/systemd/system
for unit in quavers-telnet.socket quavers-telnet@.service; do
  [ -s "$units/$unit" ] || { echo "not installed: /usr/lib/systemd/system/$unit" >&2; exit 1; }
done
# this system's units, ours kept
cp -rn /usr/lib/systemd/system/. "$units/"
cd "$root"
case $mode in
  verify)
    # A unit systemd would refuse fails the command; an unknown key or a
    # bad value is only a message, so any message at all fails the test.
    # Manual pages are looked up on this system, not in the tree: off.
    status=0
    out=$(systemd-analyze verify --man=no --root="$root" quavers-telnet.socket quavers-telnet@.service 2>&1) || status=$?
    [ "$status" -eq 0 ] && [ -z "$out" ] || { echo "systemd-analyze verify (exit $status):" >&2; echo "$out" >&2; exit 1; }
    echo "systemd-analyze verify: the socket and the service are clean"
    ;;
  security)
    # an instance, as the socket starts them
    out=$(systemd-analyze security --offline=true --root="$root" quavers-telnet@caller.service 2>&1) ||
      { echo "$out" >&2; echo "systemd-analyze security failed" >&2; exit 1; }
    # "→ Overall exposure level for quavers-telnet@caller.service: 0.5 SAFE 😀"
    score=$(sed -n 's/^.*Overall exposure level for quavers-telnet@caller\.service: \([0-9][0-9]*\.[0-9]\) .*$/\1/p' <<<"$out")
    [ -n "$score" ] || { echo "$out" >&2; echo "no exposure score in systemd-analyze's output" >&2; exit 1; }
    # the lines that still count against the service
    grep -E '^✗' <<<"$out" || true
    if awk -v s="$score" 'BEGIN { exit !(s > 2.0) }'; then
      echo "exposure score $score is above 2.0" >&2
      exit 1
    fi
    echo "exposure score $score (at most 2.0)"
    ;;
  *) echo "usage: $0 verify|security BUILD_DIR" >&2; exit 2 ;;
esac
