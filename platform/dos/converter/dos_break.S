# SPDX-License-Identifier: MIT
# INT 23h entry of the converter: DOS calls it when the operator presses
# Ctrl-C or Ctrl-Break while DOS checks for a break.  It comes on the
# program's own stack; the segment registers are set again to the program's
# one segment before the C++ code runs, which finishes or undoes a list
# replacement it broke into, removes the buckets and ends the process (it
# never returns to DOS).  Once the end of the run has begun, a break is
# ignored: IRET with every register as it came makes DOS go on with the
# call.  In a .COM, CS is the program's segment, so the flag is read
# through CS before any register changes.

        .code16
        .section .text.dos_break_entry, "ax"
        .globl  dos_break_entry
dos_break_entry:
        cmpb    $0, %cs:dos_run_ending
        jne     .Lignore
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        cld
        calll   dos_on_break
.Lignore:
        iret

        .section .note.GNU-stack, "", @progbits
