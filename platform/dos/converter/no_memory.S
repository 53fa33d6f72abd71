# SPDX-License-Identifier: MIT
# VELTRIM's line for a memory block too small for the program, its data and
# its stack.  The start-up (dos_start.S) writes it before any C++ code runs:
# a length byte, then the text with its CR LF.

        .section .rodata.dos_no_memory_text, "a"
        .globl  dos_no_memory_text
dos_no_memory_text:
        .byte   2f - 1f
1:      .ascii  "Not enough memory.\r\n"
2:

        .section .note.GNU-stack, "", @progbits
