# SPDX-License-Identifier: MIT
# The glove for the XMS driver: the only place where the programs find it
# (INT 2Fh) and call it (a far call to its entry).
#
# bool dos_xms_find()   (C linkage)
#
# INT 2Fh AX=4300h answers AL=80h when an XMS driver is loaded; AX=4310h
# then gives its entry in ES:BX, kept in dos_xms_entry.  True when found.
#
# void dos_xms_call(xms_registers* registers)   (C linkage; -mregparm=3,
# so the argument comes in EAX)
#
# Loads AX, BX, DX and SI from the structure (DS:SI points at a move's
# structure, DS being the program's one segment), calls the driver and
# stores AX, BX and DX back.  Every register the compiled code keeps is
# saved whole, ES and DS included; the direction flag and the upper half of
# ESP are put right afterwards, as after INT 21h.  The driver wants 256
# bytes of stack, which the program's stack has.
#
# Structure layout (16-bit fields): ax bx dx si.

        .code16
        .section .bss.dos_xms_entry, "aw", @nobits
        .globl  dos_xms_entry
        .balign 4
dos_xms_entry:
        .space  4                       # offset, segment

        .section .text.dos_xms_find, "ax"
        .globl  dos_xms_find
dos_xms_find:
        pushl   %ebx
        pushw   %es
        movw    $0x4300, %ax
        int     $0x2F
        cmpb    $0x80, %al
        jne     .Lnone
        movw    $0x4310, %ax
        int     $0x2F
        movw    %bx, dos_xms_entry
        movw    %es, dos_xms_entry + 2
        movl    $1, %eax
        jmp     .Lfound
.Lnone:
        xorl    %eax, %eax
.Lfound:
        movzwl  %sp, %esp
        cld
        popw    %es
        popl    %ebx
        retl

        .section .text.dos_xms_call, "ax"
        .globl  dos_xms_call
dos_xms_call:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %es
        pushw   %ds
        movw    %ax, %bp                # the structure
        pushw   %bp

        movw    0(%bp), %ax
        movw    2(%bp), %bx
        movw    4(%bp), %dx
        movw    6(%bp), %si
        lcallw  *dos_xms_entry
        movzwl  %sp, %esp
        cld

        popw    %bp                     # the structure again
        movw    %cs, %cx                # a .COM's one segment
        movw    %cx, %ds
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %dx, 4(%bp)

        popw    %ds
        popw    %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .note.GNU-stack, "", @progbits
