# INT 23h entry of the converter: DOS calls it when the operator presses
# Ctrl-C or Ctrl-Break while DOS checks for a break.  It comes on the
# program's own stack; the segment registers are set again to the program's
# one segment before the C++ code runs, which removes the buckets and ends
# the process (it never returns to DOS).

        .code16
        .section .text.dos_break_entry, "ax"
        .globl  dos_break_entry
dos_break_entry:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        cld
        calll   dos_on_break

        .section .note.GNU-stack, "", @progbits
