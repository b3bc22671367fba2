#!/usr/bin/env python3
"""Clocks per frame of the DOS build on an 80386DX, from an instruction trace.

Input: TRACE.BIN from QUAVERST.COM (how often each instruction offset ran
in the traced frames, and the bytes presented to display memory) and the
ELF of that build. Each instruction is weighed by the 80386's documented
clock count for its class (best case: no wait states, a full prefetch
queue), plus the model's two surcharges:

  * one clock for every prefix byte (operand size 66, address size 67,
    segment override), the price of 32-bit operands and offsets in 16-bit
    code;
  * one clock for an effective address with an index register.

A repeated string instruction is counted once per element (the trap flag
stops after every element), so it is charged its per-element clocks.
Writes to display memory are charged separately: a 16-bit ISA VGA card
takes about 0.25 us per byte with its wait states (4 MB/s), which is 8.25
clocks of a 33 MHz 80386 per byte, in place of the string move's own clocks.
The vertical-retrace wait is left out; the frame rate follows from the
clocks per frame and the 70.086 Hz refresh that every present waits for.

  cost_model.py TRACE.BIN ELF OBJDUMP [--functions] [--annotate NAME]
"""
import bisect
import math
import re
import struct
import subprocess
import sys

MHZ = 33.0
REFRESH_HZ = 70.086
ISA_CLOCKS_PER_BYTE = 0.25 * MHZ  # 0.25 us per byte at 33 MHz
SKIPPED = {"_Z19WaitVerticalRetracev"}  # waits, not work

PREFIXES = {0x66, 0x67, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65}
JCC = re.compile(r"^j(n?[abceglosz]|n?[abgl]e|n?p|pe|po|cxz|ecxz)$")


def base_clocks(mnemonic, operands):
    """The 80386's clocks for one instruction (register or memory forms)."""
    m = mnemonic
    mem = "(" in operands
    dest_mem = mem and operands.rstrip().endswith(")")
    if m.startswith("rep") and len(m) > 3:  # rep movsl, rep stosl ...: per element
        s = m.split()[-1] if " " in m else m[3:]
        if "movs" in s:
            return 4
        if "stos" in s:
            return 5
        return 5
    if m.startswith("movs") and "%es:" in operands:  # a string move, not repeated
        return 7
    if m.startswith("movz") or m.startswith("movs"):  # zero or sign extension
        return 6 if mem else 3
    if m.startswith("stos"):
        return 4
    if m.startswith("lods"):
        return 5
    if m.startswith("mov") and not m.startswith("movs"):
        if dest_mem:
            return 2
        return 4 if mem else 2
    if m.startswith("lea"):
        return 2
    if m.startswith("xchg"):
        return 5 if mem else 3
    if m in ("cltd", "cwtd", "cltq", "cwtl", "cbtw", "cdq", "cwd"):
        return 2 if m in ("cltd", "cwtd") else 3
    if m.startswith("idiv"):
        return {"b": 19, "w": 27}.get(m[-1], 43) + (3 if mem else 0)
    if m.startswith("div"):
        return {"b": 14, "w": 22}.get(m[-1], 38) + (3 if mem else 0)
    if m.startswith("imul") or m.startswith("mul"):
        # early-out multiply: 9..22 (16-bit) and 9..38 (32-bit) clocks;
        # the middle of the range
        return (15 if m.endswith("w") else 24) + (3 if mem else 0)
    if m.split()[0] in ("shl", "shr", "sar", "sal", "rol", "ror", "shll", "shrl", "sarl", "sall", "roll", "rorl",
                        "shlw", "shrw", "sarw", "rolw", "rorw", "shlb", "shrb", "sarb", "rolb", "rorb"):
        return 7 if mem else 3
    if m.startswith("shld") or m.startswith("shrd"):
        return 7 if mem else 3
    if re.match(r"^(add|adc|sub|sbb|and|or|xor|cmp)[bwl]?$", m):
        if dest_mem:
            return 5 if m.startswith("cmp") else 7
        return 6 if mem else 2
    if re.match(r"^(test)[bwl]?$", m):
        return 5 if mem else 2
    if re.match(r"^(inc|dec|neg|not)[bwl]?$", m):
        return 6 if mem else 2
    if m.startswith("set"):
        return 5 if mem else 4
    if m.startswith("push"):
        if m in ("pushal", "pushaw", "pusha"):
            return 18
        if m in ("pushfl", "pushfw", "pushf"):
            return 4
        return 5 if mem else 2
    if m.startswith("pop"):
        if m in ("popal", "popaw", "popa"):
            return 24
        if m in ("popfl", "popfw", "popf"):
            return 5
        return 5 if mem else 4
    if m in ("calll", "callw", "call"):
        return (10 if "*" in operands else 7) + 3
    if m in ("retl", "retw", "ret"):
        return 10 + 3
    if m in ("jmp", "jmpl", "jmpw"):
        return (10 if "*" in operands else 7) + 3
    if JCC.match(m):
        return None  # taken or not: see the caller
    if m in ("inb", "in"):
        return 12
    if m in ("outb", "out"):
        return 10
    if m in ("cli", "sti", "cld", "std", "clc", "stc", "cmc", "nop", "sahf", "lahf"):
        return 3 if m in ("cli", "sti") else 2
    if m in ("lss", "lssl", "lfs", "lgs", "les", "lds"):
        return 7
    if m.startswith("bt"):
        return 6 if not mem else 12
    return 4


def main():
    args = sys.argv[1:]
    trace, elf, objdump = args[0], args[1], args[2]
    show_functions = "--functions" in args
    annotate = args[args.index("--annotate") + 1] if "--annotate" in args else None

    data = open(trace, "rb").read()
    magic, frames, display_bytes, offsets = struct.unpack("<4I", data[:16])
    if magic != 0x43525451:
        sys.exit("not a trace file: " + trace)
    counts = struct.unpack("<%dI" % offsets, data[16:16 + 4 * offsets])

    listing = subprocess.check_output([objdump, "-d", "-m", "i8086", "--no-show-raw-insn", "-w", elf], text=True)
    raw = subprocess.check_output([objdump, "-d", "-m", "i8086", "-w", elf], text=True)
    byte_lines = {}
    for line in raw.splitlines():
        parts = line.split("\t")
        if len(parts) >= 2 and re.match(r"^\s*[0-9a-f]+:$", parts[0]):
            byte_lines[int(parts[0].strip()[:-1], 16)] = [int(b, 16) for b in parts[1].split()]

    instructions = []  # (address, function, mnemonic, operands, bytes)
    function = "?"
    for line in listing.splitlines():
        head = re.match(r"^([0-9a-f]+) <(.+)>:$", line)
        if head:
            function = head.group(2)
            continue
        parts = line.split("\t")
        if len(parts) >= 2 and re.match(r"^\s*[0-9a-f]+:$", parts[0]):
            address = int(parts[0].strip()[:-1], 16)
            text = parts[1].strip()
            pieces = text.split(None, 1)
            mnemonic = pieces[0] if pieces else ""
            operands = pieces[1] if len(pieces) > 1 else ""
            if mnemonic in ("rep", "repz", "repnz", "repe", "repne") and operands:
                sub = operands.split(None, 1)
                mnemonic = "rep " + sub[0]
                operands = sub[1] if len(sub) > 1 else ""
            if mnemonic in ("addr32", "data32") and operands:
                sub = operands.split(None, 1)
                mnemonic = sub[0]
                operands = sub[1] if len(sub) > 1 else ""
            instructions.append((address, function, mnemonic, operands, byte_lines.get(address, [])))
    addresses = [i[0] for i in instructions]
    by_address = {i[0]: n for n, i in enumerate(instructions)}

    def executed(address):
        return counts[address] if address < offsets else 0

    totals = {}
    executions = {}
    classes = {}
    total = 0.0
    instruction_count = 0
    notes = []
    for n, (address, fn, mnemonic, operands, code) in enumerate(instructions):
        count = executed(address)
        if count == 0 or fn in SKIPPED:
            continue
        instruction_count += count
        prefix_bytes = 0
        for b in code:
            if b in PREFIXES:
                prefix_bytes += 1
            else:
                break
        clocks = base_clocks(mnemonic, operands)
        if clocks is None:  # a conditional jump: taken as often as its target follows it
            following = instructions[n + 1][0] if n + 1 < len(instructions) else None
            not_taken = executed(following) if following is not None else 0
            # the instruction after the jump may also be reached by others;
            # bounded by the jump's own count
            not_taken = min(not_taken, count)
            taken = count - not_taken
            cost = taken * 10 + not_taken * 3
        else:
            cost = count * clocks
        if mnemonic.startswith("rep "):
            prefix_bytes = 0  # the per-element clocks include them
        index = 1 if re.search(r"\(%[a-z]+,%[a-z]+", operands) else 0
        cost += count * (prefix_bytes + index)
        totals[fn] = totals.get(fn, 0.0) + cost
        executions[fn] = executions.get(fn, 0) + count
        kind = classify(mnemonic, code)
        classes[kind] = classes.get(kind, 0.0) + cost
        total += cost
        if annotate and fn == annotate:
            notes.append("%8.1f %8.1f  %5x  %s %s" % (count / frames, cost / frames, address, mnemonic, operands))

    # the present's string moves to display memory: the bus, not the move
    present = "_Z12PresentFramePKh"
    moved = display_bytes / frames
    bus = moved * ISA_CLOCKS_PER_BYTE
    cpu_present = sum(executed(a) * 4 for (a, fn, m, o, c) in instructions if fn == present and m.startswith("rep movs")) / frames
    compute = total / frames - cpu_present
    per_frame = compute + bus
    refreshes = per_frame / (MHZ * 1e6 / REFRESH_HZ)
    fps = REFRESH_HZ / max(1, math.ceil(refreshes))

    print("Cost model, 80386DX at %.0f MHz, %d frames of step 3:" % (MHZ, frames))
    print("  instructions per frame (retrace wait left out): %d" % (instruction_count / frames))
    print("  processor clocks per frame:                     %d" % compute)
    print("  bytes written to display memory per frame:      %d" % moved)
    print("  display memory clocks per frame (%.2f a byte):  %d" % (ISA_CLOCKS_PER_BYTE, bus))
    print("  clocks per frame:                               %d" % per_frame)
    print("  = %.2f refreshes: %.1f frames/s at %.0f MHz (each frame waits for a retrace); %.1f without the wait"
          % (refreshes, fps, MHZ, MHZ * 1e6 / per_frame))
    print("  by instruction class (clocks per frame):")
    for kind, cost in sorted(classes.items(), key=lambda kv: -kv[1]):
        print("    %-34s %9d" % (kind, cost / frames))
    if show_functions:
        print("  by function (clocks and instructions per frame):")
        for fn, cost in sorted(totals.items(), key=lambda kv: -kv[1]):
            if cost / frames >= 1:
                print("    %9d %8d  %s" % (cost / frames, executions[fn] / frames, fn))
    if notes:
        print("  %s: executions and clocks per frame" % annotate)
        print("\n".join(notes))


def classify(mnemonic, code):
    m = mnemonic
    wide = 0x66 in code[:3]
    if m.startswith("idiv") or m.startswith("div"):
        return "divides"
    if m.startswith("imul") or m.startswith("mul"):
        return "multiplies"
    if m.startswith("rep ") or m[:4] in ("stos", "lods") or m in ("movsb", "movsw", "movsl"):
        return "string instructions"
    if JCC.match(m) or m.split()[0] in ("jmp", "calll", "retl", "call", "ret", "callw", "retw"):
        return "jumps, calls, returns"
    if m.startswith("mov") or m.startswith("push") or m.startswith("pop") or m.startswith("lea") or m.startswith("xchg"):
        return "moves (32-bit operand)" if wide else "moves (8/16-bit operand)"
    return "arithmetic, logic (32-bit operand)" if wide else "arithmetic, logic (8/16-bit operand)"


if __name__ == "__main__":
    main()
