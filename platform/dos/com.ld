/* QUAVERS.COM: one 64 KB segment from the PSP up, the image loaded at
   0100h; .bss and the stack follow the image in memory and are not part of
   the file. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : {
    *(.data .data.*)
  }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
    . = ALIGN(16);
    . += 0x2000;
    __stack_top = .;
  }
  __end = .;
  __paras = (__end + 15) / 16;

  /DISCARD/ : {
    *(.comment) *(.note*) *(.eh_frame*)
  }
}

ASSERT(__end <= 0xFFF0, "QUAVERS.COM does not fit its 64 KB segment")
