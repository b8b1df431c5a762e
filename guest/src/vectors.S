| Reset values and exception vectors of the demo guest; every vector not set at boot points at a trap that halts in a loop.
    .section .vectors,"a"
    .long 0x0007FFFA            | supervisor stack after reset
    .long demo_entry            | program counter after reset
    .rept 62
    .long demo_trap
    .endr
