// SCREEN.COM, a test aid: writes the text screen as a program left it to
// standard output, in binary (redirect it to a file):
//   rows 0 to 3 of the 80 x 25 text screen at B800:0000, 640 bytes of
//   character and attribute pairs;
//   the colour table entries 0 to 5, red, green and blue each, 18 bytes;
//   the cursor column and row of page 0, 2 bytes.
// Plain 8086 code.
        .code16
        .section .text.start, "ax", @progbits
        .globl _start
_start:
        cld
        mov     $dump, %di              // ES = DS = CS in a .COM
        push    %ds
        mov     $0xb800, %ax
        mov     %ax, %ds
        xor     %si, %si
        mov     $320, %cx
        rep movsw
        pop     %ds

        mov     $0x3c7, %dx             // the DAC's read index
        xor     %al, %al
        out     %al, %dx
        mov     $0x3c9, %dx
        mov     $18, %cx
1:      in      %dx, %al
        stosb
        loop    1b

        mov     $0x03, %ah              // cursor of page 0: DH row, DL column
        xor     %bh, %bh
        push    %bp
        int     $0x10
        pop     %bp
        mov     %dl, %al
        stosb
        mov     %dh, %al
        stosb

        mov     $0x40, %ah
        mov     $1, %bx
        mov     $dumpEnd - dump, %cx
        mov     $dump, %dx
        int     $0x21
        mov     $0x4c00, %ax
        int     $0x21

        .bss
dump:   .skip   640 + 18 + 2
dumpEnd:
