/* Layout of a demo save (two halves of 12352 bytes), shared by the guest and the asset generator. */
#ifndef DEMO_SAVE_FORMAT_H
#define DEMO_SAVE_FORMAT_H

#include <stdint.h>

/* clang-format off */
enum {
    DEMO_HALF_SIZE = 12352,            /* one half, one track's payload */
    DEMO_SAVE_SIZE = 2 * 12352,        /* a whole save slot or mission entry */
    DEMO_TRACK_HEADER = 512,           /* bytes written before each half */
    DEMO_TRACK_WRITE = 512 + 12352,    /* bytes of one track write */

    /* half 0, big-endian fields */
    SAVE_MAGIC = 0,      /* "VDS1" */
    SAVE_EAST = 4,       /* long */
    SAVE_NORTH = 8,      /* long */
    SAVE_HEIGHT = 12,    /* long */
    SAVE_HEADING = 16,   /* word, 1024 units a turn */
    SAVE_PITCH = 18,     /* word, 511 is level */
    SAVE_MODE = 20,      /* word: bits 0-7 0 walking, 1 craft; bit 8 interstellar, bit 9 autopilot */
    SAVE_SCENE = 22,     /* word: colour scheme, 0..3 */
    SAVE_SPEED = 24,     /* signed word, -10..10 */
    SAVE_PHASE = 26,     /* word: where the drone is on its circuit */
    SAVE_TITLE = 28,     /* 32 characters, zero padded */
    SAVE_STATE_LEN = 60, /* bytes covered by the checksum */
    SAVE_SUM = 60,       /* long, demo_save_sum of bytes 0..59 */

    /* half 1 */
    SAVE2_MAGIC = 0,     /* "VDS2" */
    SAVE2_SUM = 4,       /* the same checksum again, ties the halves together */

    SAVE_TITLE_LEN = 32,
    DEMO_SCENES = 4,     /* colour schemes */
    SAVE_MODE_INTERSTELLAR = 0x100,
    SAVE_MODE_AUTOPILOT = 0x200,
};
/* clang-format on */

/* The five 3-D scenes (status word GUEST_STATUS_SCENE3D), which follow from where the viewer is. */
/* clang-format off */
enum {
    SCENE3D_SURFACE = 1,      /* on the planet's surface: the town (on foot, or in the craft below 3000) */
    SCENE3D_INTERIOR = 2,     /* on foot inside the hall */
    SCENE3D_FLYING = 3,       /* in the craft from 3000 units up */
    SCENE3D_SPACE = 4,        /* in the craft from 20000 units up */
    SCENE3D_INTERSTELLAR = 5, /* between the stars */
    SCENE3D_COUNT = 5,
};
/* clang-format on */
/* The hall's footprint: on foot inside it is scene 2. */
enum { HALL_WEST_EDGE = 400, HALL_EAST_EDGE = 1000, HALL_SOUTH_EDGE = 1000, HALL_NORTH_EDGE = 1600 };

static inline uint32_t demo_save_sum(const uint8_t *p, int n)
{
    uint32_t c = 0x56445331u;
    int i;
    for (i = 0; i < n; i++)
        c = ((c << 1) | (c >> 31)) ^ p[i];
    return c;
}

#endif
