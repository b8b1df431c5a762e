// Runs the demo guest through its scenes on our core with the program's chip bus.
#include "demo_tour.h"

#include "demo_assets.h"
#include "libcpu/execute.h"
#include "libcpu/m68k.h"
#include "libdisk/disk.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libsdl/print.h"
#include "libsound/sound.h"
#include "vantor/app.h"
#include "vantor/iobus.h"
#include "vantor/render.h"
#include "vantor/sound_irq.h"

#include <cstdlib>

namespace {

// Addresses of 16-bit words in the guest's memory, through which the tour follows the guest's
// progress.
enum : uint32_t { STATUS_SCENE3D = 0x7C5C, STATUS_INTRO_DONE = 0x7C52, STATUS_MENU = 0x7C58 };
// Ends a frame whose guest never reaches one of its waits, which would otherwise loop forever.
enum { STOPS_PER_FRAME_LIMIT = 200000 };

// Parallel to vantor_stop_at: one count for each stop record, under the same index.
long counts[VANTOR_STOP_RECORDS];
// Sends captured stops to vantor_patch_render instead of the render capture.
int patch_only;
// Set once the modules are being started, so that demo_tour_exit shuts them down only then.
int ready;

void no_disk(int, int, uint32_t data, uint16_t length)
{
    // Reads deliver zeros, cut off at the end of guest memory.
    for (uint32_t i = 0; i < length && data + i < MEMORY_SIZE; i++)
        memory[data + i] = 0;
}
void disk_nowhere(int, int, uint32_t, uint16_t) {}

} // namespace

// Returns the index of the record with this address, or -1 if the processor stopped elsewhere.
int demo_tour_record(uint32_t pc)
{
    for (int i = 0; i < VANTOR_STOP_RECORDS; i++)
        if (vantor_stop_at[i].pc == pc)
            return i;
    return -1;
}

int demo_tour_init()
{
    // Makes a repeated call start over without leaking the earlier buffers.
    demo_tour_exit();
    memory = (uint8_t *)calloc(MEMORY_SIZE, 1);
    stop_event = (uint8_t *)calloc(MEMORY_SIZE, 1);
    chipreg = (uint16_t *)calloc(CHIPREG_ENTRIES, sizeof(uint16_t));
    sound_buffer_size = SOUND_BUFFER_FRAMES;
    sound_buffer = (stereo *)calloc(sound_buffer_size, sizeof(stereo));
    if (!memory || !stop_event || !chipreg || !sound_buffer) {
        print_error("No memory for the demo guest's buffers\n");
        // Frees whichever buffers were obtained; ready is still 0, so no module is shut down that
        // was never started.
        demo_tour_exit();
        return -1;
    }
    ready = 1;
    execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    disk_init(no_disk, disk_nowhere);
    if (sound_init(48000, sound_irq, sound_buffer, sound_buffer_size) < 0) {
        demo_tour_exit();
        return -1;
    }
    reset_keyboard();
    reset_joystick();
    // The image must be loaded and patched before the reset, because a 68000 takes its stack
    // pointer and program counter from memory when it resets.
    vantor2_set_hex(demo_image);
    vantor_load();
    vantor_patch();
    reset_cpu();
    reset_render_capture();
    demo_tour_clear_counts();
    return 0;
}

void demo_tour_exit()
{
    if (ready) {
        reset_render_capture();
        sound_exit();
        exit_disk();
        exit_execute();
    }
    ready = 0;
    free(sound_buffer);
    free(chipreg);
    free(stop_event);
    free(memory);
    // With the pointers cleared, a second call frees nothing twice.
    sound_buffer = nullptr;
    chipreg = nullptr;
    stop_event = nullptr;
    memory = nullptr;
}

void demo_tour_set_patch_only(int on) { patch_only = on; }

demo_tour_frame_result demo_tour_frame(int capture)
{
    demo_tour_frame_result r = {0, 0, 0};
    if (capture && !patch_only)
        render_capture_start(80.0, 1, 0, 0, 0, 0, 0);
    // Runs the guest from stop to stop until it waits for the vertical blank or for input. If the
    // limit ends the loop instead, r.stops is 200000 and r.event holds the last stop's event.
    for (int i = 0; i < STOPS_PER_FRAME_LIMIT; i++) {
        int event = 0;
        r.cycles += execute_cpu(0, &event);
        r.stops++;
        r.event = event;
        int record = demo_tour_record(m68ki_cpu.pc);
        if (record >= 0)
            counts[record]++;
        // Handled with or without capture, and ahead of both ways of capturing, so this stop never
        // reaches them.
        if (event == STOP_AT_PATCH_VR)
            vantor_patch_vr();
        else if (capture && patch_only)
            vantor_patch_render();
        else if (capture)
            render_capture_event(event);
        if (event == STOP_AT_WAIT_VBL || event == STOP_AT_WAIT_INPUT)
            break;
    }
    if (capture && !patch_only)
        render_capture_stop();
    reset_joystick(); // as the main loop does after each game frame
    // These cycles are not added to the result.
    execute_cpu(3, nullptr);
    return r;
}

void demo_tour_key(keycode key)
{
    // Press and release follow at once, with no guest code run in between; the guest meets both in
    // the frames after.
    set_amiga_key(key, 1);
    set_amiga_key(key, 0);
}

void demo_tour_joystick(int left, int right, int up, int down, int fire)
{
    set_joystick(left, right, up, down, fire);
}

const long *demo_tour_counts() { return counts; }

void demo_tour_clear_counts()
{
    for (long &c : counts)
        c = 0;
}

uint16_t demo_tour_word(uint32_t address) { return (uint16_t)m68k_read_memory_16(address); }

// Reports 0 until the intro is done, whatever the scene word holds by then.
int demo_tour_scene() { return demo_tour_word(STATUS_INTRO_DONE) ? demo_tour_word(STATUS_SCENE3D) : 0; }

namespace {

// Set by demo_tour_run for frames(), so the script below need not pass them along at each step.
int tour_capture;
void (*tour_after)(int, const demo_tour_frame_result &, void *);
void *tour_user;

void frames(int n)
{
    for (int i = 0; i < n; i++) {
        demo_tour_frame_result r = demo_tour_frame(tour_capture);
        // The scene is read after the frame has run, so the callback sees the state the frame left
        // behind.
        if (tour_after)
            tour_after(demo_tour_scene(), r, tour_user);
    }
}

int expect_scene(int scene, const char *where)
{
    if (demo_tour_scene() == scene)
        return 0;
    print_error("The demo guest shows scene %d, not %d, %s\n", demo_tour_scene(), scene, where);
    return -1;
}

} // namespace

// Plays a fixed script of keys and frames and checks the scene at each stage. The first mismatch
// returns -1 and drops the rest, since later keys depend on the scene reached. demo_tour_init must
// have succeeded before.
int demo_tour_run(int capture, void (*after_frame)(int scene, const demo_tour_frame_result &frame, void *user),
                  void *user)
{
    tour_capture = capture;
    tour_after = after_frame;
    tour_user = user;
    frames(5); // the intro
    demo_tour_key(KEYCODE_SPACE);
    frames(3);
    if (expect_scene(1, "after the intro") < 0)
        return -1;
    frames(70);               // the town on foot, the reef's breaker among them
    demo_tour_key(KEYCODE_p); // the pause, ended by a key
    frames(3);
    demo_tour_key(KEYCODE_SPACE);
    frames(2);
    demo_tour_key(KEYCODE_HELP); // the disk menu: load slot 1 (no disk: it fails)
    frames(2);
    demo_tour_key(KEYCODE_l);
    frames(2);
    demo_tour_key(KEYCODE_1);
    frames(50);
    // The menu has to be closed before the script goes on, since the next keys are meant for the
    // game.
    if (demo_tour_word(STATUS_MENU) != 0) {
        print_error("The demo guest's disk menu did not close\n");
        return -1;
    }
    demo_tour_key(KEYCODE_c); // take-off: into the craft, speed 6, nose up
    frames(2);
    demo_tour_key(KEYCODE_6);
    demo_tour_joystick(0, 0, 0, 1, 0);
    frames(15);
    demo_tour_joystick(0, 0, 0, 0, 0);
    frames(30);
    if (expect_scene(3, "after the take-off") < 0)
        return -1;
    demo_tour_key(KEYCODE_f); // the loops, over the zenith and back
    frames(140);
    demo_tour_key(KEYCODE_o);
    frames(30);
    if (expect_scene(4, "in space") < 0)
        return -1;
    demo_tour_key(KEYCODE_i);
    frames(30);
    if (expect_scene(5, "between the stars") < 0)
        return -1;
    demo_tour_key(KEYCODE_b);
    frames(40);
    if (expect_scene(2, "in the hall") < 0)
        return -1;
    demo_tour_key(KEYCODE_g);
    frames(10);
    return expect_scene(1, "back in the town");
}
