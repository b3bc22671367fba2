#!/usr/bin/env bash
# QUAVERSB.COM is QUAVERS.COM with another end condition, nothing more:
# both are linked from the same object files but the program's own
# (show_main.cpp, bench/bench_main.cpp), and those two, which share the
# platform operations of dos_services.h, differ only in the functions that
# end the show and report its frames.
#
#   bench_build_test.sh OBJDUMP QUAVERS-MAP QUAVERSB-MAP
set -euo pipefail
objdump=$1 showMap=$2 benchMap=$3
# Functions the benchmark build may change: the tick step (which ends the
# show after its ticks), the entry (which reports), and what only the
# report uses.
allowed='^(_Z12TakeTickStepv|DosMain|_ZN12_GLOBAL__N_17DecimalEPcj)$'

objects() { grep -o '/[^ ]*\.o:(' "$1" | sed 's/:($//' | sort -u; }
fail() { echo "FAIL: $*" >&2; exit 1; }

mapfile -t onlyShow < <(comm -23 <(objects "$showMap") <(objects "$benchMap"))
mapfile -t onlyBench < <(comm -13 <(objects "$showMap") <(objects "$benchMap"))
[ "$(objects "$showMap" | wc -l)" -gt 10 ] || fail "no objects found in $showMap"
[ ${#onlyShow[@]} -eq 1 ] && [ ${#onlyBench[@]} -eq 1 ] ||
  fail "the builds should differ in one object each, not: ${onlyShow[*]:-none} / ${onlyBench[*]:-none}"
echo "objects in common: $(comm -12 <(objects "$showMap") <(objects "$benchMap") | wc -l); the host: $(basename "${onlyShow[0]}") / $(basename "${onlyBench[0]}")"

# Each function's instructions, without addresses: NAME<TAB>text lines.
functions() {
  "$objdump" -d -r --no-show-raw-insn -m i8086 "$1" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = $2; gsub(/[<>:]/, "", name); next }
    name != "" && /^ *[0-9a-f]+:/ { sub(/^ *[0-9a-f]+:[ \t]*/, ""); gsub(/[0-9a-f]+ <[^>]*>/, "<target>"); print name "\t" $0 }
    name != "" && /R_386/ { sub(/^ *[0-9a-f]+: */, ""); print name "\t" $0 }'
}
show=$(mktemp) bench=$(mktemp)
trap 'rm -f "$show" "$bench"' EXIT
functions "${onlyShow[0]}" >"$show"
functions "${onlyBench[0]}" >"$bench"
[ -s "$show" ] || fail "no functions disassembled from ${onlyShow[0]}"
changed=$( (diff <(sort "$show") <(sort "$bench") || true) | sed -n 's/^[<>] \([^\t]*\)\t.*/\1/p' | sort -u)
[ -n "$changed" ] || fail "the host compiled for the benchmark is the same as the show's: no end condition"
for name in $changed; do
  [[ $name =~ $allowed ]] || fail "$name differs between the show and the benchmark build"
done
echo "functions that differ: $(echo $changed)"
echo "ok: QUAVERSB.COM differs from QUAVERS.COM only in its end condition"
