/* Layout of a demo save (two halves of 12352 bytes), shared by the guest and the asset generator. */
#ifndef DEMO_SAVE_FORMAT_H
#define DEMO_SAVE_FORMAT_H

#include <stdint.h>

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
    SAVE_MODE = 20,      /* word: 0 walking, 1 craft */
    SAVE_SCENE = 22,     /* word: colour scheme and landscape, 0..3 */
    SAVE_SPEED = 24,     /* signed word, -10..10 */
    SAVE_PHASE = 26,     /* word: where the drone is on its circuit */
    SAVE_TITLE = 28,     /* 32 characters, zero padded */
    SAVE_STATE_LEN = 60, /* bytes covered by the checksum */
    SAVE_SUM = 60,       /* long, demo_save_sum of bytes 0..59 */

    /* half 1 */
    SAVE2_MAGIC = 0,     /* "VDS2" */
    SAVE2_SUM = 4,       /* the same checksum again, ties the halves together */

    SAVE_TITLE_LEN = 32,
    DEMO_SCENES = 4,
};

static inline uint32_t demo_save_sum(const uint8_t *p, int n)
{
    uint32_t c = 0x56445331u;
    int i;
    for (i = 0; i < n; i++)
        c = ((c << 1) | (c >> 31)) ^ p[i];
    return c;
}

#endif
