// Fixture for the instruction check: 80386 instructions that compiled code
// and the start-up stub use, in their 16-bit-mode encodings with operand
// and address size prefixes. The check must accept every one.
        .code16
        .text
clean:
        mull    %ecx
        imull   $10, %eax, %edx
        idivl   %ebx
        shldl   $4, %eax, %edx
        shrdl   %cl, %edx, %eax
        btl     $3, %eax
        bsfl    %eax, %ecx
        setne   %al
        movzbl  %al, %eax
        movswl  %ax, %eax
        cwtl
        cltd
        rep movsl (%esi), %es:(%edi)
        rep stosb %al, %es:(%di)
        lssl    (%esi), %esp
        pushal
        popal
        pushfl
        popfl
        lgdtl   (%esi)
        smsw    %ax
        movl    %cr0, %eax
        enter   $8, $0
        leave
        xlatb
        loop    clean
        calll   *(%esi)
        ljmp    $0x1234, $0x5678
        inb     $0x60, %al
        outb    %al, $0x20
        int3
        int     $0x21
        lretl
        retl
        iret
