# Start-up of every .COM program of this project.
#
# DOS enters a .COM at offset 100h with CS = DS = ES = SS = the PSP and SP
# near the top of the segment.  The C++ code is 32-bit code run in real mode
# (g++ -m16), so it calls with 32-bit return addresses and expects the upper
# half of ESP to be zero.  Before main runs: check that the stack has room
# above .bss, zero .bss (DOS leaves it as it finds it), keep the command
# tail from PSP 80h (the default DTA overwrites it), run the constructors.
# main's result goes to dos_exit.  Everything is built with -mregparm=3:
# the first argument of a call travels in EAX.

        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movzwl  %sp, %esp
        cmpw    $dos_stack_limit, %sp
        jb      .Lno_room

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

.Lno_room:
        movb    $1, %al
        jmp     dos_exit

# The PSP's command tail: a length byte, the text, a CR.
        .section .bss.dos_command_tail, "aw", @nobits
        .globl  dos_command_tail
dos_command_tail:
        .space  0x80

        .section .note.GNU-stack, "", @progbits
