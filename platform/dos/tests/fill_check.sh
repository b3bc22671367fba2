#!/usr/bin/env bash
# Runs FILLCHK.COM (fill_check.cpp: the DOS build's fill, rows in assembly,
# against the portable reference, both in 16-bit code) in DOSBox at full
# speed with no display, and passes when it reports every case alike.
#
#   fill_check.sh FILLCHK.COM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../dosbox_session.sh"
com=$1
work=$(mktemp -d /tmp/quavers-fillchk.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$com" "$work/FILLCHK.COM"
session_config "$work" "max"
batch_line "$work" "@ECHO OFF"
batch_run "$work" "FILLCHK.COM > OUT.TXT" RC.TXT
batch_line "$work" "ECHO done>DONE.TXT"
HOME=$work SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy timeout 300 dosbox -conf "$work/dosbox.conf" \
  >"$work/dosbox.log" 2>&1 </dev/null || true
[ -f "$work/DONE.TXT" ] || { echo "FAIL: FILLCHK.COM did not finish (crash or hang)"; exit 1; }
tr -d '\r' <"$work/OUT.TXT"
code=$(read_code "$work/RC.TXT")
[ "$code" = 0 ] || { echo "FAIL: exit code $code"; exit 1; }
grep -q '^same pixels in all [0-9]* cases' "$work/OUT.TXT" || { echo "FAIL: no verdict in the output"; exit 1; }
