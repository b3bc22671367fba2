// DrawInsideRows for the DOS build: the rows of a triangle whose spans all
// lie between the clip columns, written for the 80386 in 16-bit code. The
// C++ definition is engine/fill_386_rows.cpp (struct InsideRows in
// engine/fill_386.h); a DOSBox test (platform/dos/tests/fill_check.cpp)
// holds this file to the portable reference fill.
//
// What makes it cheaper than the compiled C++, row by row:
//
// - The frame is reached through ES with 16-bit offsets, and each edge
//   point's x carries its row's offset in its high word (the x steps
//   carry 320 of them): the high word of an edge point is the address of
//   its end column, and a span's width is one subtraction.
// - Which edge point is left is decided per run of rows, not per row.
//   Within one part of the triangle (the short point along one edge), the
//   short point's lead over the long one, short x - long x, changes by the
//   same amount every row (the points never wrap: between the clip
//   columns they stay within the corners' columns), so its sign changes
//   at most once; the part is cut at that row into a run drawn with the
//   long point on the left and one with the short point on the left, as
//   the reference decides each row (the long point is left unless it lies
//   right of the short point).
// - The rows' loops hold the steps as immediates, written into them
//   before each run: every edge point advances by one add to memory. A
//   jump or call always lies between those writes and the code they
//   change, which the 80386's prefetch queue needs.
// - Widths of one and two pixels need no divide (the second pixel of two
//   is the right end's shade); wider spans jump into an unrolled store
//   loop of three instructions a pixel: the 16-bit fraction in DX gains
//   the step's fraction (BP), the pixel in AL the step's bits 16..23 (AH)
//   with the carry, and stosb writes it.
//
// Registers in the rows' loops: SI rows left, DI and CX a span's address
// and width - 1 (ECX's upper half zero), EAX, EDX, EBP the divide and the
// pixels; EBX the InsideRows pointer.
        .code16

        // immediates written before each run; the value only makes the
        // assembler choose the 32-bit immediate form
        .set    STEP, 0x12345678
        // 320 bytes a row, in an x step's high word
        .set    ROW_STEP, 320 << 16

        .data
        .balign 4
// The two edge points of the current row: x (high word: address of the
// end column in ES) and shade, both with half a unit added.
longX:  .long 0
longC:  .long 0
shortX: .long 0
shortC: .long 0

        .text

// ROWS name, leftX, leftC, rightX, rightC: the rows' loop for one side,
// entered by a call with SI rows (1 or more), returning when they are
// drawn. name_lx, name_lc, name_sx, name_sc label the ends of the adds
// whose immediates are the long and short points' steps.
.macro ROWS name, leftX, leftC, rightX, rightC
\name:
        mov     \leftX+2, %di
        mov     \rightX+2, %cx
        sub     %di, %cx
        jmp     *\name\()_spans(,%ecx,2)
\name\()_one:
        mov     \leftC+2, %al
        mov     %al, %es:(%di)
        jmp     \name\()_next
\name\()_two:
        mov     \leftC+2, %al
        mov     \rightC+2, %ah
        mov     %ax, %es:(%di)
        jmp     \name\()_next
\name\()_many:
        movl    \rightC, %eax
        subl    \leftC, %eax
        cltd
        idivl   %ecx                    // the span's shade step
        mov     %ax, %bp
        shrl    $8, %eax                // AH: the step's bits 16..23
        mov     \leftC+2, %al
        mov     \leftC, %dx
        jmp     *\name\()_pixels(,%ecx,2)
\name\()_unrolled:
        .rept   319
        stosb   %al, %es:(%di)
        add     %bp, %dx
        adc     %ah, %al
        .endr
\name\()_last:
        stosb   %al, %es:(%di)
\name\()_next:
        addl    $STEP, longX
\name\()_lx:
        addl    $STEP, longC
\name\()_lc:
        addl    $STEP, shortX
\name\()_sx:
        addl    $STEP, shortC
\name\()_sc:
        dec     %si
        jnz     \name
        ret
        .if     \name\()_last - \name\()_unrolled - 319 * 5
        .error  "a pixel of the unrolled loop is not 5 bytes"
        .endif

        .section .rodata
        .balign 2
// by width - 1: one pixel, two, or more
\name\()_spans:
        .word   \name\()_one, \name\()_two
        .rept   318
        .word   \name\()_many
        .endr
// by width - 1: where the unrolled loop stores that many pixels and one
\name\()_pixels:
        .set    pixels, 0
        .rept   320
        .word   \name\()_last - 5 * pixels
        .set    pixels, pixels + 1
        .endr
        .text
.endm

        ROWS    longLeft, longX, longC, shortX, shortC
        ROWS    shortLeft, shortX, shortC, longX, longC

// One part of the triangle: SI rows (1 or more), EAX and EDX the short
// point's x and shade steps.
part:
        addl    $ROW_STEP, %eax
        movl    %eax, longLeft_sx - 4
        movl    %eax, shortLeft_sx - 4
        movl    %edx, longLeft_sc - 4
        movl    %edx, shortLeft_sc - 4
        subl    longLeft_lx - 4, %eax   // the short point's gain on the long per row
        movl    %eax, %edi
        movl    shortX, %edx
        subl    longX, %edx             // its lead at the first row
        movzwl  %si, %ecx
        decl    %ecx
        imull   %edi, %ecx
        addl    %edx, %ecx              // its lead at the last row
        testl   %edx, %edx
        js      part_shortFirst
        testl   %ecx, %ecx
        js      part_cross
        xorl    %ecx, %ecx
        jmp     longLeft                // no lead below 0: long point left throughout
part_cross:
        // the lead falls below 0 after row floor(lead / -gain)
        movl    %edx, %eax
        xorl    %edx, %edx
        negl    %edi
        divl    %edi
        inc     %ax
        sub     %ax, %si                // rows after the crossing
        push    %si
        mov     %ax, %si
        xorl    %ecx, %ecx
        call    longLeft
        pop     %si
        xorl    %ecx, %ecx
        jmp     shortLeft
part_shortFirst:
        testl   %ecx, %ecx
        js      part_shortOnly
        // the lead reaches 0 at row ceil(-lead / gain)
        negl    %edx
        leal    -1(%edx,%edi), %eax
        xorl    %edx, %edx
        divl    %edi
        sub     %ax, %si                // rows from the crossing on
        push    %si
        mov     %ax, %si
        xorl    %ecx, %ecx
        call    shortLeft
        pop     %si
        xorl    %ecx, %ecx
        jmp     longLeft
part_shortOnly:
        xorl    %ecx, %ecx
        jmp     shortLeft

// extern "C" void DrawInsideRows(const InsideRows* rows)
        .globl  DrawInsideRows
DrawInsideRows:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %es
        movl    22(%esp), %ebx
        // ES:0 is the paragraph of the first row; the row's offset in it
        // goes into the high words of the x points
        mov     %ds, %ax
        movzwl  %ax, %eax
        shll    $4, %eax
        addl    44(%ebx), %eax
        movl    %eax, %edx
        shrl    $4, %edx
        mov     %dx, %es
        andl    $15, %eax
        shll    $16, %eax
        movl    0(%ebx), %edx
        addl    %eax, %edx
        movl    %edx, longX
        movl    4(%ebx), %edx
        movl    %edx, longC
        movl    8(%ebx), %edx
        addl    %eax, %edx
        movl    %edx, shortX
        movl    12(%ebx), %edx
        movl    %edx, shortC
        movl    16(%ebx), %eax
        addl    $ROW_STEP, %eax
        movl    %eax, longLeft_lx - 4
        movl    %eax, shortLeft_lx - 4
        movl    20(%ebx), %eax
        movl    %eax, longLeft_lc - 4
        movl    %eax, shortLeft_lc - 4
        movzwl  40(%ebx), %esi
        testw   %si, %si
        jz      1f
        movl    24(%ebx), %eax
        movl    28(%ebx), %edx
        call    part
1:      movzwl  42(%ebx), %esi
        testw   %si, %si
        jz      2f
        movl    32(%ebx), %eax
        movl    36(%ebx), %edx
        call    part
2:      pop     %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
