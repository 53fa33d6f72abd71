# Start-up of every .COM program of this project.
#
# DOS enters a .COM at offset 100h with CS = DS = ES = SS = the PSP and SP
# near the top of the segment.  First, in 8086 code only (it may run on any
# processor, before a processor check): the word at PSP:0002 is the segment
# just past the program's memory block; when the block is shorter than
# 64 KiB the stack moves to its top (DOSBox leaves SP at FFFEh whatever the
# block holds), and when the block cannot hold the program, its .bss and
# the stack reserve (com.ld), the program ends with exit code 1, having
# written the text at dos_no_memory_text where it has one (VELTRIM).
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
        cmpw    $0x1000, %ax
        jae     .Lcheck_room            # 64 KiB or more: SP stays
        movb    $4, %cl
        shlw    %cl, %ax
        movw    %ax, %sp                # the block's top
.Lcheck_room:
        cmpw    $dos_stack_limit, %sp
        jb      dos_no_room
dos_start_386:                          # the first 386 instruction; up to
                                        # here and in dos_no_room, 8086 only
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

# 8086 code only, like the check above.  The text is a length byte and its
# characters; a program without it (the weak symbol is then 0) prints
# nothing.
dos_no_room:
        movw    $dos_no_memory_text, %si
        testw   %si, %si
        jz      .Lend_no_room
        movb    (%si), %cl
        xorb    %ch, %ch
        leaw    1(%si), %dx
        movw    $1, %bx                 # standard output
        movb    $0x40, %ah
        int     $0x21
.Lend_no_room:
        movw    $0x4C01, %ax            # exit code 1
        int     $0x21
dos_no_room_end:

        .weak   dos_no_memory_text

# The PSP's command tail: a length byte, the text, a CR.
        .section .bss.dos_command_tail, "aw", @nobits
        .globl  dos_command_tail
dos_command_tail:
        .space  0x80

        .section .note.GNU-stack, "", @progbits
