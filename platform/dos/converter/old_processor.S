# SPDX-License-Identifier: MIT
# VELTRIM's line for a processor older than a 386.  The start-up
# (dos_start.S) writes it before any 386 instruction runs: a length byte,
# then the text with its CR LF.

        .section .rodata.dos_old_processor_text, "a"
        .globl  dos_old_processor_text
dos_old_processor_text:
        .byte   2f - 1f
1:      .ascii  "VELTRIM needs a 386 or later processor.\r\n"
2:

        .section .note.GNU-stack, "", @progbits
