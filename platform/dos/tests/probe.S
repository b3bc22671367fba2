// PROBE.COM, a test aid: writes one line to standard output describing the
// machine as a program leaves it,
//   "mode=MM int9=SSSS:OOOO keys=K free=PPPP"
// the BIOS video mode, the interrupt 9 vector, whether the BIOS keyboard
// buffer holds a key (1) or not (0), and the largest free DOS block in
// paragraphs (after the probe has shrunk itself to 4 KB). Plain 8086 code.
        .code16
        .section .text.start, "ax", @progbits
        .globl _start
_start:
        cld
        mov     $0x4a, %ah              // keep 4 KB; ES is the PSP
        mov     $0x100, %bx
        int     $0x21

        mov     $0x0f, %ah              // current video mode in AL
        push    %bp
        int     $0x10
        pop     %bp
        mov     $modeText, %di
        call    hex2

        mov     $0x3509, %ax            // ES:BX = interrupt 9 vector
        int     $0x21
        mov     %es, %ax
        push    %bx
        push    %cs
        pop     %es
        mov     $segmentText, %di
        call    hex4
        pop     %ax
        mov     $offsetText, %di
        call    hex4

        mov     $0x01, %ah              // ZF: no key waiting
        int     $0x16
        mov     $'0', %al
        jz      1f
        mov     $'1', %al
1:      mov     %al, keysText

        mov     $0x48, %ah              // ask for everything: fails with
        mov     $0xffff, %bx            // BX = the largest free block
        int     $0x21
        mov     %bx, %ax
        mov     $freeText, %di
        call    hex4

        mov     $0x40, %ah
        mov     $1, %bx
        mov     $lineEnd - line, %cx
        mov     $line, %dx
        int     $0x21
        mov     $0x4c00, %ax
        int     $0x21

#include "../hex_digits.inc"

        .data
line:           .ascii "mode="
modeText:       .ascii "MM int9="
segmentText:    .ascii "SSSS:"
offsetText:     .ascii "OOOO keys="
keysText:       .ascii "K free="
freeText:       .ascii "PPPP\r\n"
lineEnd:
