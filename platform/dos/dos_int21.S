# SPDX-License-Identifier: MIT
# The glove box: the only place where the programs call INT 21h.
#
# void dos_int21(dos_registers* registers)   (C linkage; the programs are
# built with -mregparm=3, so the argument comes in EAX)
#
# Loads AX, BX, CX, DX, SI and DI from the structure, calls DOS, and stores
# the six registers, ES and the flags back into it.  DS is the program's own
# segment (a .COM has only one), so every pointer handed to DOS is a plain
# offset.  ES is restored afterwards, since the compiled code relies on
# ES = DS; the 32-bit registers that the compiled code keeps are saved whole.
# A resident program that hooks INT 21h may return with the direction flag
# set or garbage in the upper half of ESP: both are put right at once, since
# the compiled code addresses its stack through ESP and expects DF clear.
#
# Structure layout (16-bit fields): ax bx cx dx si di es flags.
#
# void dos_exit(int code)   (never returns)
#
# Ends the process with the exit code in AL (function 4Ch); DOS closes the
# handles still open.  A batch file sees the code as ERRORLEVEL.

        .code16
        .section .text.dos_int21, "ax"
        .globl  dos_int21
dos_int21:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %es
        movw    %ax, %bp                # the structure
        pushw   %bp

        movw    0(%bp), %ax
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        int     $0x21
        movzwl  %sp, %esp               # neither touches the carry
        cld

        pushfw
        pushw   %es
        movw    %sp, %bp
        movw    4(%bp), %bp             # the structure again
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        popw    12(%bp)                 # ES as DOS left it
        popw    14(%bp)                 # flags; bit 0 is the carry
        addw    $2, %sp

        popw    %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .text.dos_exit, "ax"
        .globl  dos_exit
dos_exit:
        movb    $0x4C, %ah
        int     $0x21

        .section .note.GNU-stack, "", @progbits
