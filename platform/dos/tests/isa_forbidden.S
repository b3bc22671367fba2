// Fixture for the instruction check: one instruction per line that an
// 80386 without a maths coprocessor cannot execute. The check must reject
// each of them and nothing else; isa_check_test.sh lists the mnemonics it
// expects in the report, in this order.
        .code16
        .text
forbidden:
        fld1                            // x87
        fistpl  (%esi)                  // x87
        fwait                           // WAIT, the coprocessor handshake
        bswapl  %eax                    // 486
        cmpxchgl %ecx, (%esi)           // 486
        xaddl   %eax, %ecx              // 486
        invlpg  (%esi)                  // 486
        cpuid                           // Pentium
        rdtsc                           // Pentium
        cmovll  %ecx, %eax              // Pentium Pro
        nopw    (%esi)                  // the long nop, Pentium Pro
        ud2                             // Pentium Pro
        movd    %eax, %mm0              // MMX
        addps   %xmm1, %xmm0            // SSE
        movl    %eax, %eax              // allowed: the report must not list it
