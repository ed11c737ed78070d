# Start-up of the DOS program. The executable header (see sfxstub.ld) starts
# it with CS and SS at the segment of the program segment prefix, as a .COM
# program is, and DOS hands over DS = ES = that segment as well.

        .code16
        .section .startup, "ax"
        .globl _start
_start:
        # A processor below the 386 cannot run the compiled code. An 8086
        # keeps bits 12 to 15 of FLAGS set, a 286 in real mode keeps them
        # clear; only a 386 or later can clear and set them.
        pushf
        popw    %dx                     # the original flags
        movw    %dx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .Lold
        movw    %dx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %dx
        popf
        testw   $0xF000, %ax
        jz      .Lold

        # The compiled code addresses the stack through ESP: its upper half
        # must be 0.
        movl    $stackTop, %esp
        cld
        # DOS does not clear memory beyond the image: zero the variables,
        # the stack and the work area.
        movw    $zeroStart, %di
        movw    $zeroEnd, %cx
        subw    %di, %cx
        xorw    %ax, %ax
        rep stosb
        calll   dosMain                 # ends the program, never returns

.Lold:
        movw    $.Lneeds386, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

.Lneeds386:
        .ascii  "Needs a 386\r\n$"
