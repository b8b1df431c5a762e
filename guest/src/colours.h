/* The game's colour codes of three kinds, shared by the guest's palettes, its world and the host's tests. */
#ifndef DEMO_COLOURS_H
#define DEMO_COLOURS_H

/* A direct colour (the Amiga colour 0x0RGB shifted right by one), an entry of the render
   palette (0-15), an entry of the predefined palette (itself a code, maybe another
   predefined one). */
#define DIRECT(rgb) ((uint16_t)((rgb) >> 1))
#define RENDER(i) ((uint16_t)(0x8000 | (i)))
#define PREDEF(i) ((uint16_t)(0x8080 | (2 * (i))))

#endif
