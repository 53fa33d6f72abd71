# SPDX-License-Identifier: MIT
# The resident part of HOOK21.COM: its INT 21h handler and the state that
# HOOK21 sets and reads.  The handler runs on the stack of whatever program
# calls INT 21h, with that program's DS and ES: every access to the state
# goes through CS, the resident copy's own segment.
#
# State (hook21_state), 16-bit fields unless noted:
#   +0  the previous INT 21h vector (offset, segment)
#   +4  action (byte): 'B' break, 'G' glove test, anything else: count only
#   +5  function (byte): the AH value counted; FFh counts every call
#   +6  the call (of that function, counted from 1) that the action hits
#   +8  calls of the function seen since HOOK21 set the plan
#   +10 times the action was taken; with neither action, the high word of
#       the calls seen (a whole run makes more than 65,535)
#   +12 raw mode (byte) of the console device, as the handler follows it
#       (DOSBox keeps no raw bit itself)
#   +14 writes (40h) to handle 1 in raw mode, +16 in cooked mode
#   +18 successful 4401h calls

        .code16
        .section .data.hook21_state, "aw"
        .globl  hook21_state
hook21_state:
        .space  20

        .section .text.hook21_handler, "ax"
        .globl  hook21_handler
hook21_handler:
        cmpw    $0xFB00, %ax            # "is HOOK21 resident?"
        jne     .Lcount_writes
        movw    $0x4B48, %ax
        movw    %cs, %dx
        iret

.Lcount_writes:
        cmpb    $0x40, %ah
        jne     .Lplan
        cmpw    $1, %bx
        jne     .Lplan
        cmpb    $0, %cs:hook21_state+12
        je      .Lcooked
        incw    %cs:hook21_state+14
        jmp     .Lplan
.Lcooked:
        incw    %cs:hook21_state+16

.Lplan:
        cmpb    $0xFF, %cs:hook21_state+5
        je      .Lcounted
        cmpb    %cs:hook21_state+5, %ah
        jne     .Ldevice_information
.Lcounted:
        incw    %cs:hook21_state+8
        jnz     .Lcounted_low
        cmpb    $'G', %cs:hook21_state+4
        je      .Lcounted_low
        cmpb    $'B', %cs:hook21_state+4
        je      .Lcounted_low
        incw    %cs:hook21_state+10
.Lcounted_low:
        cmpb    $'G', %cs:hook21_state+4
        je      .Lglove
        cmpb    $'B', %cs:hook21_state+4
        jne     .Ldevice_information
        pushw   %ax
        movw    %cs:hook21_state+8, %ax
        cmpw    %cs:hook21_state+6, %ax
        popw    %ax
        jne     .Ldevice_information
        # A break before the call, as DOS with BREAK ON raises it; when the
        # program's handler returns, DOS makes the call.
        incw    %cs:hook21_state+10
        int     $0x23
        jmp     .Ldevice_information

.Lglove:
        # DOS makes the call; the caller gets it back with the direction flag
        # set and garbage in the upper half of ESP (the carry kept).
        incw    %cs:hook21_state+10
        pushfw
        lcallw  *%cs:hook21_state
        std
        pushfw
        orl     $0x5A5A0000, %esp
        popfw
        lretw   $2

.Ldevice_information:
        cmpw    $0x4400, %ax
        je      .Lget_information
        cmpw    $0x4401, %ax
        je      .Lset_information
        ljmpw   *%cs:hook21_state       # DOS returns to the caller

.Lget_information:
        pushfw
        lcallw  *%cs:hook21_state
        jc      .Lreturn
        testb   $0x80, %dl
        jz      .Lreturn
        andb    $0xDF, %dl              # the raw bit as followed here
        orb     %cs:hook21_state+12, %dl
.Lreturn:
        lretw   $2

.Lset_information:
        pushw   %dx
        pushfw
        lcallw  *%cs:hook21_state
        popw    %dx
        jc      .Lreturn
        incw    %cs:hook21_state+18     # INC keeps the carry
        pushw   %dx
        andb    $0x20, %dl
        movb    %dl, %cs:hook21_state+12
        popw    %dx
        lretw   $2

        .section .note.GNU-stack, "", @progbits
