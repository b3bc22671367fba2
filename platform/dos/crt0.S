// Start-up stub of QUAVERS.COM. DOS enters here at CS:0100 with
// CS = DS = ES = SS = the program segment prefix. The stub checks the
// machine, shrinks the program's memory block to what the image needs (so
// that the heap blocks can come from DOS), zeroes .bss, moves the stack to
// the top of the image, gives DS, ES, FS and GS a 4 GB limit ("unreal"
// mode) so that 32-bit offsets reach all of memory, runs the static
// constructors and calls DosMain; its result is the exit code.
//
// Everything before the processor check is plain 8086 code.
        .code16
        .section .text.start, "ax", @progbits
        .globl _start
_start:
        cli
        cld

        // 8086/80186: flag bits 12-15 cannot be cleared.
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      .Lnot386
        // 80286 in real mode: flag bits 12-14 cannot be set.
        mov     %cx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $0x7000, %ax
        jz      .Lnot386

        // A processor already in protected mode runs DOS in virtual-8086
        // mode (a memory manager is loaded): the segment limits cannot be
        // widened there.
        smsw    %ax
        test    $1, %al
        jnz     .Lvirtual

        // The word at PSP:0002 is the first segment past our memory.
        mov     2, %ax
        mov     %cs, %bx
        sub     %bx, %ax
imageMemoryCheck:
        cmp     $__paras, %ax
        jb      .Lnomemory

        movl    $__stack_top, %esp      // the 32-bit form clears the upper half

        // .bss is not zeroed by DOS (the stack above it is not zeroed)
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorl    %eax, %eax
        rep stosb %al, %es:(%di)

        // keep only the image: ES is still the PSP
        mov     $0x4a, %ah
        mov     $__paras, %bx
        int     $0x21

        // 4 GB limits for DS, ES, FS and GS. The descriptor cache keeps the
        // limit after the return to real mode; later real-mode loads of
        // these registers change only the base.
        xorl    %eax, %eax
        mov     %cs, %ax
        shll    $4, %eax
        addl    $gdt, %eax
        movl    %eax, gdtr + 2
        lgdtl   gdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      mov     $8, %bx
        mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %fs
        mov     %bx, %gs
        andb    $0xfe, %al
        movl    %eax, %cr0
        jmp     2f
2:      mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %fs
        mov     %ax, %gs
        sti

        movl    $__init_array_start, %esi
3:      cmpl    $__init_array_end, %esi
        jae     4f
        calll   *(%esi)
        addl    $4, %esi
        jmp     3b
4:      calll   DosMain
        mov     $0x4c, %ah
        int     $0x21

.Lnot386:
        mov     $not386Text, %dx
        mov     $0x4cfc, %bx            // exit code 252
        jmp     .Lfail
.Lvirtual:
        mov     $virtualText, %dx
        mov     $0x4cfd, %bx            // exit code 253
        jmp     .Lfail
.Lnomemory:
        // Too little memory for the image, its data and its stack: the
        // run-time error of a failed allocation, located at the check.
        sti
        mov     %cs, %ax
        mov     $errorSegment, %di
        call    hex4
        mov     $imageMemoryCheck, %ax
        mov     $errorOffset, %di
        call    hex4
        mov     $0x40, %ah
        mov     $1, %bx
        mov     $errorLineEnd - errorLine, %cx
        mov     $errorLine, %dx
        int     $0x21
        mov     $0x4ccb, %ax            // exit code 203
        int     $0x21

.Lfail:
        sti
        mov     $0x09, %ah
        int     $0x21
        mov     %bx, %ax
        int     $0x21

#include "hex_digits.inc"

        .section .rodata
not386Text:
        .ascii  "QUAVERS needs an 80386 or later.\r\n$"
virtualText:
        .ascii  "QUAVERS needs plain real mode, but the processor is in virtual-8086 mode\r\n"
        .ascii  "(a memory manager is loaded). Start DOS without it and try again.\r\n$"

        .balign 8
gdt:    .quad   0
        .word   0xffff, 0x0000          // data: base 0, limit 4 GB (4 KB pages),
        .byte   0x00, 0x92, 0x8f, 0x00  // writable, present, 16-bit
gdtEnd:

        .data
errorLine:
        .ascii  "Runtime error 203 at "
errorSegment:
        .ascii  "SSSS:"
errorOffset:
        .ascii  "OOOO.\r\n"
errorLineEnd:

        .balign 4
gdtr:   .word   gdtEnd - gdt - 1
        .long   0
