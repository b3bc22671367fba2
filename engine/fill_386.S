// The DOS build's fill, written for the 80386 in 16-bit code: its entry
// FillShadedTriangle sets up the triangles whose spans all lie between the
// clip columns as engine/fill_386.cpp does and draws their rows as
// engine/fill_386_rows.cpp does (DrawInsideRows, here too); the other
// triangles go to the C++ FillShadedTriangle386. A DOSBox test
// (platform/dos/tests/fill_check.cpp) holds it to the portable reference.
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
        // the frame's width, FrameWidth of engine/frame.h (which the
        // assembler cannot include)
        .set    FRAME_WIDTH, 320
        // a row's bytes, in an x step's high word
        .set    ROW_STEP, FRAME_WIDTH << 16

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
        .rept   FRAME_WIDTH - 2
        .word   \name\()_many
        .endr
// by width - 1: where the unrolled loop stores that many pixels and one
\name\()_pixels:
        .set    pixels, 0
        .rept   FRAME_WIDTH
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

// The rows of a triangle: the edge points of its first row in longX,
// longC, shortX, shortC (half a unit added), the short point's steps in
// upperX .. lowerC, the parts' rows in upperRows and lowerRows; EAX the
// linear address of the first row, ECX and EDX the long point's steps.
rows:
        // ES:0 is the paragraph of the first row; the row's offset in it
        // goes into the high words of the x points
        movl    %eax, %ebx
        shrl    $4, %ebx
        mov     %bx, %es
        andl    $15, %eax
        shll    $16, %eax
        addl    %eax, longX
        addl    %eax, shortX
        addl    $ROW_STEP, %ecx
        movl    %ecx, longLeft_lx - 4
        movl    %ecx, shortLeft_lx - 4
        movl    %edx, longLeft_lc - 4
        movl    %edx, shortLeft_lc - 4
        movzwl  upperRows, %esi
        testw   %si, %si
        jz      1f
        movl    upperX, %eax
        movl    upperC, %edx
        call    part
1:      movzwl  lowerRows, %esi
        testw   %si, %si
        jz      2f
        movl    lowerX, %eax
        movl    lowerC, %edx
        call    part
2:      ret

        .data
        .balign 4
upperX: .long 0
upperC: .long 0
lowerX: .long 0
lowerC: .long 0
longStepX: .long 0
longStepC: .long 0
firstRow: .long 0
upperRows: .word 0
lowerRows: .word 0
        .text

// extern "C" void DrawInsideRows(const InsideRows* rows)
        .globl  DrawInsideRows
DrawInsideRows:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %es
        movl    22(%esp), %ebx
        movl    0(%ebx), %eax
        movl    %eax, longX
        movl    4(%ebx), %eax
        movl    %eax, longC
        movl    8(%ebx), %eax
        movl    %eax, shortX
        movl    12(%ebx), %eax
        movl    %eax, shortC
        movl    24(%ebx), %eax
        movl    %eax, upperX
        movl    28(%ebx), %eax
        movl    %eax, upperC
        movl    32(%ebx), %eax
        movl    %eax, lowerX
        movl    36(%ebx), %eax
        movl    %eax, lowerC
        movl    40(%ebx), %eax
        movl    %eax, upperRows         // and lowerRows
        movl    16(%ebx), %ecx
        movl    20(%ebx), %edx
        mov     %ds, %ax
        movzwl  %ax, %eax
        shll    $4, %eax
        addl    44(%ebx), %eax
        call    rows
        pop     %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// STEPS from, to, stepX, stepC: the x and shade steps per row of the edge
// between two corners' slots (to on the same row or below), 0 if they
// share a row: the 32-bit difference of the 16.16 values is the 16-bit
// difference shifted up.
.macro STEPS from, to, stepX, stepC
        movswl  4(\to), %ecx
        movswl  4(\from), %eax
        subl    %eax, %ecx
        jnz     1f
        movl    %ecx, \stepX
        movl    %ecx, \stepC
        jmp     2f
1:      mov     (\to), %ax
        sub     (\from), %ax
        shll    $16, %eax
        cltd
        idivl   %ecx
        movl    %eax, \stepX
        mov     8(\to), %ax
        sub     8(\from), %ax
        shll    $16, %eax
        cltd
        idivl   %ecx
        movl    %eax, \stepC
2:
.endm

// STEP_DOWN slot, step: slot += ECX * step (32 bits, wrapping).
.macro STEP_DOWN slot, step
        movl    \step, %eax
        imull   %ecx, %eax
        addl    %eax, \slot
.endm

// void FillShadedTriangle(x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft,
// clipTop, clipRight, clipBottom, frame), the DOS build's fill: that of
// engine/fill_386.cpp step for step, with the triangles between the clip
// columns (nearly all of the scene's) set up here and drawn by rows, the
// others handed to FillShadedTriangle386. Each argument has a 32-bit slot
// on the stack, a 16-bit one sign-extended.
        .set    ARGS, 22                // above the return address and the saved registers
        .set    CLIP_TOP, ARGS + 40
        .set    CLIP_BOTTOM, ARGS + 48
        .set    FRAME, ARGS + 52
        .globl  _Z18FillShadedTrianglesssssssssssssPh
_Z18FillShadedTrianglesssssssssssssPh:
        // every corner between the clip columns, or the C++ fill
        mov     40(%esp), %ax           // clipLeft
        mov     48(%esp), %dx           // clipRight
        mov     4(%esp), %cx            // x1
        cmp     %ax, %cx
        jl      clipped
        cmp     %dx, %cx
        jg      clipped
        mov     16(%esp), %cx           // x2
        cmp     %ax, %cx
        jl      clipped
        cmp     %dx, %cx
        jg      clipped
        mov     28(%esp), %cx           // x3
        cmp     %ax, %cx
        jl      clipped
        cmp     %dx, %cx
        jg      clipped
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %es
        mov     %sp, %bp
        // SI, DI, BX: the corners' slots (x, y, c 4 bytes apart), sorted
        // by row with the three exchanges
        lea     ARGS(%bp), %si
        lea     ARGS + 12(%bp), %di
        lea     ARGS + 24(%bp), %bx
        mov     4(%si), %ax
        cmp     4(%di), %ax
        jle     1f
        xchg    %si, %di
1:      mov     4(%si), %ax
        cmp     4(%bx), %ax
        jle     1f
        xchg    %si, %bx
1:      mov     4(%di), %ax
        cmp     4(%bx), %ax
        jle     1f
        xchg    %di, %bx
1:      // ECX: the first row drawn, EDX: the last
        movswl  4(%si), %ecx
        movswl  CLIP_TOP(%bp), %eax
        cmpl    %eax, %ecx
        jge     1f
        movl    %eax, %ecx
1:      movswl  4(%bx), %edx
        movswl  CLIP_BOTTOM(%bp), %eax
        cmpl    %eax, %edx
        jle     1f
        movl    %eax, %edx
1:      cmpl    %edx, %ecx
        jg      done
        // no more than 32767 rows from the top corner to the bottom one,
        // or the C++ fill
        // (the bottom row is not above the top one: the 16-bit
        // difference without sign is the true one)
        mov     4(%bx), %ax
        sub     4(%si), %ax
        cmp     $32768, %ax
        jae     clippedSaved
        movl    %ecx, firstRow
        // rows of the upper part: up to the row before the middle corner's
        movswl  4(%di), %eax
        decl    %eax
        cmpl    %edx, %eax
        jle     1f
        movl    %edx, %eax
1:      subl    %ecx, %eax
        incl    %eax
        jg      1f
        xorl    %eax, %eax
1:      mov     %ax, upperRows
        subl    %ecx, %edx
        incl    %edx
        subl    %eax, %edx
        mov     %dx, lowerRows
        STEPS   %si, %di, upperX, upperC
        STEPS   %di, %bx, lowerX, lowerC
        STEPS   %si, %bx, longStepX, longStepC
        // the edge points at the top corner's row: the long one at the top
        // corner, the short one there too, or at the middle corner on a
        // flat top
        movzwl  (%si), %eax
        shll    $16, %eax
        movl    %eax, longX
        movl    %eax, shortX
        movzwl  8(%si), %eax
        shll    $16, %eax
        movl    %eax, longC
        movl    %eax, shortC
        mov     4(%si), %ax
        cmp     4(%di), %ax
        jne     1f
        movzwl  (%di), %eax
        shll    $16, %eax
        movl    %eax, shortX
        movzwl  8(%di), %eax
        shll    $16, %eax
        movl    %eax, shortC
1:      // moved down to the first row drawn
        movl    firstRow, %ecx
        movswl  4(%si), %eax
        subl    %eax, %ecx
        jz      pointsDone
        STEP_DOWN longX, longStepX
        STEP_DOWN longC, longStepC
        movswl  4(%di), %edx
        movswl  4(%si), %eax
        subl    %eax, %edx              // EDX: rows of the upper edge
        jnz     1f
        STEP_DOWN shortX, lowerX        // flat top: along the lower edge
        STEP_DOWN shortC, lowerC
        jmp     pointsDone
1:      cmpl    %edx, %ecx
        jg      1f
        STEP_DOWN shortX, upperX        // not past the middle corner's row
        STEP_DOWN shortC, upperC
        jmp     pointsDone
1:      subl    %edx, %ecx              // down the upper edge, then the lower
        STEP_DOWN shortX, lowerX
        STEP_DOWN shortC, lowerC
        movl    %edx, %ecx
        STEP_DOWN shortX, upperX
        STEP_DOWN shortC, upperC
pointsDone:
        addl    $0x8000, longX
        addl    $0x8000, longC
        addl    $0x8000, shortX
        addl    $0x8000, shortC
        mov     %ds, %ax
        movzwl  %ax, %eax
        shll    $4, %eax
        addl    FRAME(%bp), %eax
        imull   $FRAME_WIDTH, firstRow, %ecx
        addl    %ecx, %eax
        movl    longStepX, %ecx
        movl    longStepC, %edx
        call    rows
done:
        pop     %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
clippedSaved:
        pop     %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
clipped:
        // FillShadedTriangle386 takes the triangle as one FillTriangle
        // (engine/fill_paths.h): the 13 16-bit values of the argument slots
        // pushed side by side below them, last first (26 bytes, 2 more to
        // keep the stack in 32-bit words); SS = DS. A push from the stack
        // reads its operand before it moves the stack: field i is at
        // 30 + 2 * i once the fields above it are pushed.
        subl    $2, %esp
        .set    field, 12
        .rept   13
        pushw   30 + 2 * field(%esp)
        .set    field, field - 1
        .endr
        movzwl  %sp, %eax
        pushl   84(%esp)                // frame, the 14th slot
        pushl   %eax
        calll   _Z21FillShadedTriangle386RK12FillTrianglePh
        addl    $36, %esp
        retl
