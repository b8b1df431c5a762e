// The demo guest on our core without a window, driven through its scenes with the
// improved renderer's capture, for the stop-coverage tool, the capture tests and the
// capture benchmark.
#pragma once

#include "keycodes.h"
#include "vantor/vantor2.h"

#include <cstdint>

// Buffers, guest execution with the game's stop table, the chip bus of the program (a
// drive without disks: reads give zeros, writes go nowhere), the demo image loaded and
// patched, the 68000 reset. 0, or -1 after a report.
int demo_tour_init();
// Releases everything; safe in any state.
void demo_tour_exit();

// One game frame: the guest runs to its frame end (with the capture around it when
// capture is set: render_capture_start, render_capture_event for every stop but the
// VR patch's, render_capture_stop), then one vertical blank. Stops are counted.
struct demo_tour_frame_result {
    int event;   // the frame's last stop event
    long cycles; // 68000 cycles of the frame
    int stops;   // stops met
};
demo_tour_frame_result demo_tour_frame(int capture);
// Only the render patches at their stops, nothing recorded: the guest takes the same
// paths as under the capture (for the benchmark).
void demo_tour_set_patch_only(int on);

// A key pressed and released, read by the guest at its next vertical blank.
void demo_tour_key(keycode key);
// Held joystick directions and fire, until changed.
void demo_tour_joystick(int left, int right, int up, int down, int fire);

// How often each record of vantor_stop_at was reached since the last clear.
const long *demo_tour_counts();
void demo_tour_clear_counts();
// The stop record index of a guest PC, or -1.
int demo_tour_record(uint32_t pc);

// Guest state read by the drivers.
uint16_t demo_tour_word(uint32_t address);
int demo_tour_scene(); // the demo's 3-D scene, 1..5 (0 before the intro ends)

// The whole tour: the intro, the town on foot, the pause, the disk menu, a take-off,
// the flying loops, space, interstellar flight, the hall. after_frame (may be null)
// runs after every game frame with the scene the guest shows and the frame's result. 0, or -1 when the guest
// did not get where the tour expected (reported).
int demo_tour_run(int capture, void (*after_frame)(int scene, const demo_tour_frame_result &frame, void *user),
                  void *user);
