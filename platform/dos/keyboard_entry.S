// The interrupt 9 entry. The keyboard interrupt can arrive in any state of
// the program, of DOS or of the BIOS: on another stack, with other data
// segments, with the direction flag set. The entry saves every register it
// or the C++ body can touch on the interrupted stack, takes the program's
// segment from CS (CS = DS = SS in a .COM), switches to a private stack with
// a clean upper half of ESP (the compiled code addresses locals as [esp+n]
// with SS = DS) and calls KeyboardInterruptBody. Interrupts stay off
// throughout; the return is the 16-bit iret of real mode.
        .code16
        .text
        .globl KeyboardEntry
KeyboardEntry:
        push    %ds
        push    %es
        pushal
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        movl    %esp, interruptedStack
        mov     %ss, interruptedStack + 4
        mov     %ax, %ss
        movl    $entryStackTop, %esp
        cld
        calll   KeyboardInterruptBody
        lssl    interruptedStack, %esp
        popal
        pop     %es
        pop     %ds
        iret

        .bss
        .balign 4
interruptedStack:
        .skip   8                       // ESP, then SS: the operand of lss
entryStack:
        .skip   1024
entryStackTop:
