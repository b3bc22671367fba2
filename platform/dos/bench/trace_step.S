// The single-step entry of the trace build (QUAVERST.COM), interrupt 1.
// With the trap flag set the processor enters here after every instruction
// of the program (an interrupt clears the flag, so DOS, the BIOS and the
// keyboard routine are not traced). The entry adds one to the 32-bit count
// of the instruction about to run, counted by its offset in the program's
// segment, in the table that traceCounts points to (a DOS block reached
// through DS's 4 GB limit).
        .code16
        .text
        .globl TraceStepEntry
TraceStepEntry:
        push    %bp
        mov     %sp, %bp
        push    %ds
        pushl   %eax
        pushl   %ebx
        mov     %cs, %ax
        mov     %ax, %ds
        movzwl  2(%bp), %eax            // the offset of the next instruction
        movl    traceCounts, %ebx
        incl    (%ebx,%eax,4)
        popl    %ebx
        popl    %eax
        pop     %ds
        pop     %bp
        iret
