#!/usr/bin/env bash
# The cost model of the DOS build on a real 80386: runs QUAVERST.COM (the
# trace build: a fixed frame step, every instruction of its traced frames
# counted by its offset) in DOSBox, then weighs each instruction by the
# 80386's documented clock count and each byte written to display memory
# by the ISA bus's cost (cost_model.py).
#
#   cost_model.sh QUAVERST.COM quavers_trace.elf OBJDUMP [--functions]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../dosbox_session.sh"
com=$1 elf=$2 objdump=$3
shift 3
work=$(mktemp -d /tmp/quavers-cost.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$com" "$work/QUAVERST.COM"
session_config "$work" "max"
batch_line "$work" "@ECHO OFF"
batch_run "$work" "QUAVERST.COM > OUT.TXT" RC.TXT
batch_line "$work" "ECHO done>DONE.TXT"
HOME=$work SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy timeout 600 dosbox -conf "$work/dosbox.conf" \
  >"$work/dosbox.log" 2>&1 </dev/null || true
if [ "$(read_code "$work/RC.TXT")" != 0 ] || [ ! -f "$work/TRACE.BIN" ]; then
  echo "the trace run failed (exit code $(read_code "$work/RC.TXT"))" >&2
  exit 1
fi
python3 "$here/cost_model.py" "$work/TRACE.BIN" "$elf" "$objdump" "$@"
