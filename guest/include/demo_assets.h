// The built-in demo guest's data: its RAM image, two mission disks and the splash picture.
#pragma once

#include <cstdint>

extern "C" {
extern const uint8_t demo_image[524288]; // raw guest RAM image, big-endian, byte for byte as in guest memory
extern const uint8_t demo_mission_disk_1[5 * 24704];
extern const uint8_t demo_mission_disk_2[9 * 24704];
extern const uint8_t
    demo_splash_pixels[64000];                // 320x200, row-major from the top, one palette index 0..15 per byte
extern const uint8_t demo_splash_palette[48]; // 16 x (R, G, B), 0..255
}
