| The supervisor stack, from 0x07FFFA downwards.
    .section .stack,"aw",@nobits
    .space 0x07FFFA - 0x07E000
