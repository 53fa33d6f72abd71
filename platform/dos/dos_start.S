# SPDX-License-Identifier: MIT
# Start-up of every .COM program of this project.
#
# DOS enters a .COM at offset 100h with CS = DS = ES = SS = the PSP and SP
# near the top of the segment.  First, in 8086 code only (it runs on any
# processor):
#  - the word at PSP:0002 is the segment just past the program's memory
#    block.  The stack moves to the top of its room above .bss
#    (dos_far_start, com.ld), or to the block's top when the block ends
#    below that: DOS leaves SP near FFFEh whatever the block holds, and the
#    rest of the segment above the stack is far memory (far_memory.h) like
#    the block beyond it.  This uses no stack, so the pushes of the
#    processor check stay inside the block;
#  - an 8086, 8088 or 286 ends the program with exit code 1, having written
#    the text at dos_old_processor_text where it has one (VELTRIM);
#  - when the block cannot hold the program, its .bss and the stack reserve
#    (com.ld), the program ends the same way with dos_no_memory_text.
#
# The C++ code is 32-bit code run in real mode (g++ -m16), so it calls with
# 32-bit return addresses and expects the upper half of ESP to be zero.
# Before main runs: zero .bss (DOS leaves it as it finds it), keep the
# command tail from PSP 80h (the default DTA overwrites it), run the
# constructors.  main's result goes to dos_exit.  Everything is built with
# -mregparm=3: the first argument of a call travels in EAX.

        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movw    0x0002, %ax             # the segment past the block
        movw    %cs, %bx
        subw    %bx, %ax                # the block's length in paragraphs
        movw    $dos_far_start, %sp     # the top of the stack's room, when
        movb    $4, %cl                 # the block reaches that far
        movw    %sp, %dx
        shrw    %cl, %dx
        cmpw    %dx, %ax
        jae     .Lcheck_processor
        shlw    %cl, %ax
        movw    %ax, %sp                # otherwise the block's top

# FLAGS bits 12-15 (IOPL and NT on a 386) always read back set on an 8086
# or 8088, and always clear on a 286 in real mode.  A 386 keeps what POPF
# loads; the original FLAGS return afterwards.
.Lcheck_processor:
        pushf
        popw    %bx                     # the original FLAGS
        movw    %bx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      dos_old_processor       # cannot clear them: an 8086
        movw    %bx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %bx
        popf
        testw   $0xF000, %ax
        jz      dos_old_processor       # cannot set them: a 286

        cmpw    $dos_stack_limit, %sp
        jae     dos_start_386

# The refusals, 8086 code only like the checks, and close to them: an 8086
# has only short conditional jumps.  A text is a length byte and its
# characters; a program without it (the weak symbol is then 0) prints
# nothing.
dos_no_room:                            # the room check falls in here
        movw    $dos_no_memory_text, %si
        jmp     .Lrefuse
dos_old_processor:
        movw    $dos_old_processor_text, %si
.Lrefuse:
        testw   %si, %si
        jz      .Lend_refusal
        movb    (%si), %cl
        xorb    %ch, %ch
        leaw    1(%si), %dx
        movw    $1, %bx                 # standard output
        movb    $0x40, %ah
        int     $0x21
.Lend_refusal:
        movw    $0x4C01, %ax            # exit code 1
        int     $0x21

dos_start_386:                          # the first 386 instruction; up to
                                        # here, 8086 code only
        movzwl  %sp, %esp

        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorw    %ax, %ax
        rep stosb

        movw    $0x80, %si
        movw    $dos_command_tail, %di
        movw    $0x80, %cx
        rep movsb

        movw    $__init_array_start, %si
.Lnext_constructor:
        cmpw    $__init_array_end, %si
        jae     .Lrun_main
        movl    (%si), %eax
        calll   *%eax
        addw    $4, %si
        jmp     .Lnext_constructor

.Lrun_main:
        calll   main                    # its result stays in EAX, where
        jmp     dos_exit                # dos_exit takes its argument

        .weak   dos_old_processor_text
        .weak   dos_no_memory_text

# The PSP's command tail: a length byte, the text, a CR.
        .section .bss.dos_command_tail, "aw", @nobits
        .globl  dos_command_tail
dos_command_tail:
        .space  0x80

        .section .note.GNU-stack, "", @progbits
