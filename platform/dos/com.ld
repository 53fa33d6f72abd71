/* SPDX-License-Identifier: MIT */
/* Lays out a flat MS-DOS .COM program: one 64 KiB segment shared by code,
   data and stack, loaded at offset 100h behind the PSP.  The start-up
   section comes first because DOS enters the program at its first byte.
   Everything after .data is not stored in the file: the start-up zeroes
   .bss, and the stack grows down from dos_far_start into its reserve. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack reserve above .bss.  VELTRIM's deepest call chain takes about
   0.9 KiB (g++ -fcallgraph-info=su: main, convert_list, hcb_insert down to
   the INT 21h glove box) and the break handler, which DOS calls on that
   stack from inside INT 21h, 0.2 KiB more; the rest of the 4 KiB is for
   DOS, the BIOS and resident programs, whose interrupt handlers run on the
   program's stack.  The start-up refuses a memory block without it. */
dos_stack_room = 0x1000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text.startup .text.startup.*)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __file_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    dos_stack_limit = __bss_end + dos_stack_room;
    /* The stack's top; the program's far memory begins there. */
    dos_far_start = ALIGN(dos_stack_limit, 16);
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.got .got.plt .igot.plt .rel.*)
    }
}

ASSERT(dos_stack_limit <= 0xFFF0,
       "the program and its stack do not fit one 64 KiB segment")
