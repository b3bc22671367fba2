#!/usr/bin/env bash
# Passes when the code of a 16-bit ELF program (or object) holds only
# instructions that an 80386 without a maths coprocessor executes: no x87
# instruction (nor WAIT), nothing of the 486 or later (bswap, cmpxchg, xadd,
# cpuid, rdtsc, cmov, the long nop, MMX/SSE, ...), nothing undecodable.
# With a .COM as the third argument it also checks that the file's code is
# the code that was checked.
#
#   check_386.sh OBJDUMP FILE.elf|FILE.o [FILE.COM]
#
# Every instruction's mnemonic must be on the list of the 80386's integer
# and system instructions below; prefixes must be the 386's too.
set -euo pipefail
objdump=$1
elf=$2
com=${3:-}

# Mnemonics as the disassembler spells them in AT&T syntax; the sized ones
# may carry a b, w or l suffix.
sized="adc add and bound bsf bsr bt btc btr bts call cmp cmps dec div enter
idiv imul in inc ins iret jmp mul lar lcall lds lea leave les lfs lgdt lgs lidt
ljmp lldt lmsw lods lret lsl lss ltr mov movs neg not or out outs pop popa
popf push pusha pushf rcl rcr ret rol ror sal sar sbb scas sgdt shl shld shr
shrd sidt sldt smsw stos str sub test verr verw xchg xor"
plain="aaa aad aam aas arpl cbtw cwtl cwtd cltd clc cld cli clts cmc cmpsb
cmpsw cmpsl daa das hlt insb insw insl int int3 into ja jae jb jbe je jne jg
jge jl jle jo jno jp jnp js jns jcxz jecxz lahf lodsb lodsw lodsl loop loope
loopne movsb movsw movsl movzbw movzbl movzwl movsbw movsbl movswl nop outsb
outsw outsl sahf scasb scasw scasl seta setae setb setbe sete setne setg
setge setl setle seto setno setp setnp sets setns stc std sti stosb stosw
stosl xlat"
prefixes="rep repz repe repnz repne lock addr32 data16 cs ds es fs gs ss"

declare -A allowed=()
for m in $sized; do allowed[$m]=1; allowed[${m}b]=1; allowed[${m}w]=1; allowed[${m}l]=1; done
for m in $plain; do allowed[$m]=1; done
declare -A prefix=()
for p in $prefixes; do prefix[$p]=1; done

listing=$("$objdump" -d -M i8086 "$elf")
count=0
bad=0
while IFS=$'\t' read -r address bytes text; do
  [ -n "$text" ] || continue
  read -r -a words <<<"$text"
  mnemonic=
  for w in "${words[@]}"; do
    if [ -n "${prefix[$w]:-}" ]; then continue; fi
    mnemonic=$w
    break
  done
  count=$((count + 1))
  if [ -z "$mnemonic" ] || [ -z "${allowed[$mnemonic]:-}" ]; then
    printf 'not for the 80386: %s\tat %s %s\n' "${mnemonic:-(prefix only)}" "${address// /}" "$text"
    bad=$((bad + 1))
  fi
done < <(grep -E $'^ *[0-9a-f]+:\t' <<<"$listing")

if [ $count -eq 0 ]; then
  echo "no instructions found in $elf" >&2
  exit 1
fi
if [ $bad -ne 0 ]; then
  echo "$bad of $count instructions are not for an 80386 without a coprocessor" >&2
  exit 1
fi

if [ -n "$com" ]; then
  # The .COM starts with .text at offset 0100h of the segment.
  text=$(mktemp)
  trap 'rm -f "$text"' EXIT
  "${objdump%objdump}objcopy" -O binary -j .text "$elf" "$text"
  if ! cmp -s -n "$(stat -c %s "$text")" "$text" "$com"; then
    echo "the code in $com is not the code of $elf" >&2
    exit 1
  fi
fi
echo "$count instructions, all for the 80386"
