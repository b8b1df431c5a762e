/* The guest memory the host reads and writes besides the registers: the game's fixed
   variables and tables, and the demo guest's status block. Plain defines, shared by the
   adapter (C++), the demo guest's C and assembly, and the tests. */
#ifndef GUEST_MAP_H
#define GUEST_MAP_H

#define GUEST_RAM_SIZE 0x80000

/* Tables indexed by a register: address + vertex number or object id. */
#define GUEST_ROAD_CORNER_EAST 0x000140 /* longs, road polygon corners */
#define GUEST_ROAD_CORNER_NORTH 0x000240
#define GUEST_INTERIOR_CORNER_EAST 0x001642 /* words, the hall's inside */
#define GUEST_INTERIOR_CORNER_NORTH 0x001A42
#define GUEST_PLANET_SCALE 0x006040 /* exponent word, mantissa word */
#define GUEST_OBJECT_EAST 0x0063A8  /* longs, moving objects */
#define GUEST_OBJECT_HEIGHT 0x0067A8
#define GUEST_OBJECT_NORTH 0x006BA8

/* The game's variables. */
#define GUEST_INTERIOR_REF_HEIGHT 0x79AC    /* word */
#define GUEST_PALETTE_PREDEFINED_PTR 0x7A0E /* long: the predefined palette */
#define GUEST_VIEWER_HEIGHT 0x7A30          /* long */
#define GUEST_VIEWER_EAST 0x7A92            /* long */
#define GUEST_VIEWER_NORTH 0x7A9A           /* long */
#define GUEST_VIEW_ROLL 0x7A9E              /* word, 1024 a turn */
#define GUEST_VIEW_PITCH 0x7AA0             /* word */
#define GUEST_VIEW_YAW 0x7AA2               /* word */
#define GUEST_SKY_TABLE_PTR 0x7AA6          /* long; the azimuth base at it + GUEST_SKY_AZIMUTH_OFFSET */
#define GUEST_SKY_AZIMUTH_OFFSET 0x62EA
#define GUEST_SKY_AZIMUTH_TERM 0x7AB2   /* long */
#define GUEST_SKY_INCLINATION 0x7ABA    /* long */
#define GUEST_CONTROL_PITCH 0x7AC0      /* word */
#define GUEST_CONTROL_HEADING 0x7AC2    /* word */
#define GUEST_BACKGROUND 0x7AEA         /* word */
#define GUEST_TAG_POLY_COLOUR 0x7B06    /* word */
#define GUEST_INTERIOR_HEIGHTS 0x7B26   /* three words */
#define GUEST_HOLD 0x7BA0               /* word: the disk waits while it is not 0 */
#define GUEST_STREET_COLOUR 0x7BE2      /* word */
#define GUEST_PALETTE_VIEW_PTR 0x7C14   /* long: the view palette */
#define GUEST_PALETTE_RENDER_PTR 0x7C18 /* long: the render palette */

/* The demo guest's status block (words unless said), read by the tests. */
#define GUEST_STATUS_LAST_KEY 0x7C40
#define GUEST_STATUS_JOYSTICK 0x7C42 /* 1 up, 2 down, 4 left, 8 right, 16 fire */
#define GUEST_STATUS_SPEED 0x7C44
#define GUEST_STATUS_MODE 0x7C46        /* 0 walking, 1 craft */
#define GUEST_STATUS_FRAMES 0x7C48      /* long */
#define GUEST_STATUS_DISK_RESULT 0x7C4C /* 1 saved, 2 loaded, 3 load failed, 4 save failed */
#define GUEST_STATUS_DISK_SLOT 0x7C4E
#define GUEST_STATUS_SCENE 0x7C50 /* the colour scheme */
#define GUEST_STATUS_INTRO_DONE 0x7C52
#define GUEST_STATUS_LEVEL3 0x7C54
#define GUEST_STATUS_LEVEL4 0x7C56
#define GUEST_STATUS_MENU 0x7C58
#define GUEST_STATUS_VIEW 0x7C5A
#define GUEST_STATUS_SCENE3D 0x7C5C /* 1-5 */
#define GUEST_STATUS_ATTRACT 0x7C5E

/* The sky block. */
#define GUEST_SPACE_MATRIX 0x042C00
#define GUEST_PLANET_MATRIX 0x042C44 /* the planet frame */
#define GUEST_SKY_AZIMUTH_WORD 0x042C6C
#define GUEST_SKY_INCLINATION_WORD 0x042C70
#define GUEST_SKY_AZIMUTH_BASE 0x042CF0

/* Fixed tables and words in the code areas. */
#define GUEST_STAR_COLOURS 0x050106  /* 16 colour codes, every 4 bytes */
#define GUEST_FRAME_COUNTER 0x0516CC /* word, the intro's */
#define GUEST_KEY_FLAG 0x055406      /* byte, set by the level-3 handler */
#define GUEST_STAR_TABLE 0x05D8C0

#endif
