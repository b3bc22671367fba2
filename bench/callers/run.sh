#!/usr/bin/env bash
# The callers' benchmark's usual runs, one line each: 32 callers at once
# (quavers --telnet behind systemd-socket-activate on a loopback port), as
# an xterm-256color and as an ANSI (BBS) caller, each reading at full speed
# and at a 56k modem's 7,000 bytes a second, then holding Esc (the key
# repeating every 50 ms until the farewell), and the slow ANSI callers once
# more pressing Esc once. Not part of the test command.
#
#   bench/callers/run.sh [BUILD_DIR] [SECONDS] [CALLERS]
#
# BUILD_DIR holds quavers and the benchmark (default build/dev; build the
# target quavers-callers-bench); each run is measured for SECONDS (default
# 10) with CALLERS callers (default 32).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
seconds=${2:-10}
callers=${3:-32}
bench=$build/bench/callers/quavers-callers-bench
command -v systemd-socket-activate >/dev/null || { echo "run.sh: systemd-socket-activate is missing (package systemd)" >&2; exit 1; }
[ -x "$bench" ] || { echo "run.sh: build quavers-callers-bench in $build first" >&2; exit 1; }
echo "$(nproc) processors; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| caller | reads | callers | pictures/s a caller (least / median / most) | bytes/s a caller | CPU a caller (median / most, of one core) | resident MB (median / most / peak) | PSS / anonymous MB | Esc to farewell s (median / most; callers who got it) | Esc to close s (median / most) |"
echo "|---|---|---|---|---|---|---|---|---|---|"
status=0
for type in xterm-256color ANSI; do
  for rate in 0 7000; do
    "$bench" --callers "$callers" --seconds "$seconds" --type "$type" --rate "$rate" || status=1
  done
done
# the slow BBS callers again, each pressing Esc once instead of holding it
"$bench" --callers "$callers" --seconds "$seconds" --type ANSI --rate 7000 --esc-once 1 || status=1
exit $status
