// The application's shared buffers and its start-up and shutdown.
#pragma once

#include "guest_map.h"
#include "stereo.h"

#include <cstddef>
#include <cstdint>

enum {
    IMAGE_WIDTH = 640,
    IMAGE_HEIGHT = 400,
    MEMORY_SIZE = GUEST_RAM_SIZE,
    CHIPREG_ENTRIES = 4096,
    // 500 ms: room for the sound rendered ahead of a slow main loop's passes (up to
    // about 400 ms apart on a loaded machine) on top of three vertical blanks' worth.
    SOUND_BUFFER_FRAMES = 24000,
    SOUND_CHUNK_FRAMES = 512, // frames the audio device asks for at a time
    HELP_PAGES = 4,           // the splash, the keyboard and controller help, the host's keys
    INFO_WIDTH = 320,
    INFO_HEIGHT = 16,
};

// Owned by the application from start-up to shutdown.
extern uint8_t *image;                // 640 x 400 RGB, the emulated picture
extern stereo *sound_buffer;          // the audio ring
extern int sound_buffer_size;         // frames in the ring
extern uint8_t *memory;               // guest RAM
extern uint8_t *stop_event;           // one stop-event byte per RAM byte
extern uint16_t *chipreg;             // shadow of the custom-chip page
extern uint8_t *help_osd[HELP_PAGES]; // 640 x 400 RGBA help pages
extern int help_views;                // help pages built
extern uint8_t *info_osd;             // 320 x 16 RGBA information line
extern int window_width;
extern int window_height;

// Every start-up step in order; 0 when all went well, otherwise negative after
// the failing step has reported why. shutdown() must follow in either case.
int startup(const char *progname);
// For --replay-check: the guest and its chips without window, headset or sound device,
// and the recording read and its start state taken. 0 or -1 as startup.
int startup_headless(const char *recording);
// Safe from any point of start-up; frees exactly what was allocated.
void shutdown();

// For tests: the allocator of the shared buffers (calloc by default).
typedef void *(*app_allocator)(size_t count, size_t size);
void app_set_allocator(app_allocator allocator);
