#!/usr/bin/env bash
# The instruction check accepts the 386 fixture and rejects exactly the
# forbidden instructions of the other, each one named in its report.
#
#   isa_check_test.sh OBJDUMP check_386.sh isa_clean.o isa_forbidden.o
set -uo pipefail
objdump=$1 check=$2 clean=$3 forbidden=$4
failures=0

if ! out=$(bash "$check" "$objdump" "$clean" 2>&1); then
  echo "FAIL: the 386 fixture was rejected:"
  echo "$out"
  failures=$((failures + 1))
fi

if out=$(bash "$check" "$objdump" "$forbidden" 2>&1); then
  echo "FAIL: the forbidden fixture passed:"
  echo "$out"
  failures=$((failures + 1))
fi
expected=(fld1 fistpl fwait bswap cmpxchg xadd invlpg cpuid rdtsc cmovl nopw ud2 movd addps)
mapfile -t reported < <(grep '^not for the 80386: ' <<<"$out" | cut -f1 | cut -d' ' -f5)
if [ "${#reported[@]}" -ne "${#expected[@]}" ]; then
  echo "FAIL: ${#reported[@]} instructions reported, ${#expected[@]} expected:"
  echo "$out"
  failures=$((failures + 1))
fi
for i in "${!expected[@]}"; do
  if [ "${reported[$i]:-}" != "${expected[$i]}" ]; then
    echo "FAIL: report line $((i + 1)) is '${reported[$i]:-}', expected '${expected[$i]}'"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "the check accepts the 386 fixture and rejects all ${#expected[@]} forbidden instructions"
exit $((failures != 0))
