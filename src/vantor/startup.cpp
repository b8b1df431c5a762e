// Start-up in its one visible order, and shutdown from any point of it.
#include "app.h"

#include "config.h"
#include "gamedata.h"
#include "iobus.h"
#include "loop.h"
#include "msaa_auto.h"
#include "osd.h"
#include "replay.h"
#include "rewind.h"
#include "saves.h"
#include "savestate.h"
#include "settings_menu.h"
#include "shortcuts.h"
#include "sound_irq.h"
#include "sound_record.h"
#include "timing_overlay.h"
#include "vr_controls.h"
#include "vantor2.h"
#include "libcpu/execute.h"
#include "libdisk/disk.h"
#include "libframerate/frame_stats.h"
#include "libopengl/opengl.h"
#include "libopengl/opengl_panel.h"
#include "libopengl/opengl_stereo.h"
#include "libovr/hmd_backend.h"
#include "libovr/hmd_controller.h"
#include "libovr/keyboard.h"
#include "libovr/ovr.h"
#include "libsdl/print.h"
#include "libsdl/sdl.h"
#include "libsound/sound.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

uint8_t *image;
stereo *sound_buffer;
int sound_buffer_size;
uint8_t *memory;
uint8_t *stop_event;
uint16_t *chipreg;
uint8_t *help_osd[HELP_PAGES];
int help_views;
uint8_t *info_osd;
int window_width;
int window_height;

static app_allocator allocate = calloc;

void app_set_allocator(app_allocator allocator) { allocate = allocator ? allocator : calloc; }

static int allocate_buffers()
{
    image = (uint8_t *)allocate((size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3, 1);
    if (!image) {
        print_error("Failed to allocate image buffer\n");
        return -1;
    }
    sound_buffer_size = SOUND_BUFFER_FRAMES;
    sound_buffer = (stereo *)allocate(sound_buffer_size, sizeof(stereo));
    if (!sound_buffer) {
        print_error("Failed to allocate sound buffer\n");
        return -1;
    }
    memory = (uint8_t *)allocate(MEMORY_SIZE, 1);
    if (!memory) {
        print_error("Failed to allocate cpu's memory\n");
        return -1;
    }
    stop_event = (uint8_t *)allocate(MEMORY_SIZE, 1);
    if (!stop_event) {
        print_error("Failed to allocate cpu's stop_event memory\n");
        return -1;
    }
    chipreg = (uint16_t *)allocate(CHIPREG_ENTRIES, sizeof(uint16_t));
    if (!chipreg) {
        print_error("Failed to allocate chip register\n");
        return -1;
    }
    return 0;
}

int startup(const char *progname)
{
    if (config_record_file && config_replay_file) {
        print_error("--record and --replay cannot be used together\n");
        return -1;
    }
    // 1. The game's data: bad files never start anything.
    if (load_game_data(config_image_file, config_mission_disk_1_file, config_mission_disk_2_file,
                       config_splash_file) < 0)
        return -1;
    // A save state to start from is checked as early: a bad one starts nothing either.
    if (config_load_state_file && savestate_check_file(config_load_state_file) != SAVESTATE_OK) {
        print_error("Cannot start from the save state '%s': %s\n", config_load_state_file,
                    savestate_last_refusal());
        return -1;
    }
    if (saves_set_dir(config_save_dir) < 0)
        return -1;
    // Both folders are cleared of stale temp files before anything can write there.
    // Without a folder of their own, the states sit beside the game's own saves.
    char states_beside_saves[PATH_MAX];
    const char *state_dir = config_state_dir;
    if (!state_dir && config_save_dir) {
        snprintf(states_beside_saves, sizeof states_beside_saves, "%s/states", config_save_dir);
        state_dir = states_beside_saves;
    }
    savestate_set_dir(state_dir);
    // 2. The shared buffers.
    if (allocate_buffers() < 0)
        return -1;
    // 3. Guest execution with the stop table, and the drive's handlers.
    if (execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at) < 0)
        return -1;
    disk_init(disk_read, disk_write);
    init_saves();
    // 4. The game image, loaded and patched.
    vantor_load();
    if (vantor_patch() < 0)
        return -1;
    // 5. Window, OpenGL context, controller and audio device. Nothing works without a
    // window: that is said in one line, before SDL tries (and logs its own lines).
    if (!sdl_display_named()) {
        _print_info("No display: start the program inside a desktop session, or use tools/run-headless.sh\n");
        return -1;
    }
    window_width = 1344;
    window_height = 800;
    sdl_set_sound_off(config_no_sound);
    if (init_sdl(progname, window_width, window_height, 48000, SOUND_CHUNK_FRAMES, keyboard_sdl, config_joystick,
                 config_joystick_x, config_joystick_y, config_joystick_fire,
                 config_touch_from_controller ? nullptr : joystick_sdl, audio_sdl, resize_window, 0, 0, 1) < 0)
        return -1;
    // 6. The headset session.
    hmd_select_backend(config_headset);
    if (init_ovr(config_multisampling == MULTISAMPLING_AUTO ? 8 : config_multisampling) < 0)
        return -1;
    if (config_multisampling == MULTISAMPLING_AUTO) // from the most the driver gives, at most 8
        msaa_auto_begin(eye_samples_ovr(), frame_clock_us());
    else
        msaa_auto_end();
    set_mirror_view_ovr(config_mirror);
    init_opengl_stereo(config_stereo); // falls back to two passes by itself
    set_scene_depth_ovr(opengl_stereo_way() == STEREO_TWO_PASS);
    // A calibrated eye level is the game's eye height seated or standing; without one
    // seated play lifts the view as before.
    int level_known = config_eye_level != EYE_LEVEL_AUTO;
    set_eye_level_ovr(level_known, config_eye_level);
    set_play_space_ovr(config_world_scale, config_play_seated && !level_known ? config_eye_height : 0.0);
    // 7. The virtual keyboard; a game controller as the hand controllers when asked
    //    for (without one the program goes on with the headset's own).
    if (init_vr_keyboard(config_keyboard_height, config_keyboard_distance) < 0)
        return -1;
    if (config_vr_modifiers && vr_keyboard_add_modifiers() < 0)
        return -1;
    vr_keyboard_set_ray(config_pointer_ray);
    const double degrees = 3.141592653589793 / 180.0;
    vr_controls_set_comfort(config_turn_smooth, config_snap_angle * degrees, config_smooth_turn_speed * degrees,
                            config_vr_modifiers);
    vr_controls_set_hands(config_left_handed, config_haptics);
    if (config_touch_from_controller)
        hmd_controller_open(config_joystick);
    // 8. The textures of the picture and the on-screen layers.
    if (init_opengl_image(IMAGE_WIDTH, IMAGE_HEIGHT) < 0 || init_opengl_osd(0, IMAGE_WIDTH, IMAGE_HEIGHT) < 0 ||
        init_opengl_osd(1, INFO_WIDTH, INFO_HEIGHT) < 0 ||
        init_opengl_osd(2, TIMING_OVERLAY_WIDTH, TIMING_OVERLAY_HEIGHT) < 0 ||
        init_opengl_panel(0, PANEL_WIDTH, PANEL_MAX_HEIGHT) < 0 ||
        init_opengl_panel(1, INFO_WIDTH, (int)INFO_PANEL_ROWS * PANEL_TEXT_ROW) < 0 ||
        init_opengl_panel(2, INFO_WIDTH, (int)PROMPT_MAX_ROWS * PANEL_TEXT_ROW) < 0 ||
        init_opengl_panel(3, TIMING_OVERLAY_WIDTH, TIMING_OVERLAY_HEIGHT) < 0)
        return -1;
    // 9. The help pages and the information line (with the headset's panels of
    //    them), and the timing overlay.
    if (init_help_pages() < 0 || init_help_panels() < 0 || init_timing_overlay() < 0)
        return -1;
    if (config_recentre_prompt)
        osd_prompt_start();
    // 10. The audio emulation. The audio thread already drains the ring and plays
    //     silence until the sound module has it.
    if (sound_init(48000, sound_irq, sound_buffer, sound_buffer_size) < 0)
        return -1;
    if (config_record_sound_file && sound_record_open(config_record_sound_file) < 0)
        return -1;
    // The rewind's ring: without its memory the game plays on without rewind.
    init_rewind(config_rewind_seconds, config_rewind_memory);
    // 11. The 68000's reset, then the intro fast-forward when asked for.
    reset_cpu();
    if (config_skip_intro)
        skip_intro();
    // 12. A save state to start from: one that cannot be taken ends the start-up.
    if (config_load_state_file) {
        int result = savestate_read(config_load_state_file);
        if (result != SAVESTATE_OK) {
            print_error("Cannot start from the save state '%s': %s\n", config_load_state_file,
                        savestate_last_refusal());
            return -1;
        }
        loop_keep_state();
        _print_info("State loaded from '%s'\n", config_load_state_file);
    } else if (config_resume) {
        // A resume state that cannot be taken is said so; the game starts afresh.
        if (savestate_resume() > 0)
            loop_keep_state();
    }
    // 13. A recording to play back (its start state replaces the machine) or to make.
    if (config_replay_file) {
        if (replay_open(config_replay_file) < 0)
            return -1;
        loop_keep_state();
    }
    if (config_record_file && replay_record_open(config_record_file) < 0)
        return -1;
    return 0;
}

int startup_headless(const char *recording)
{
    if (load_game_data(config_image_file, config_mission_disk_1_file, config_mission_disk_2_file,
                       config_splash_file) < 0)
        return -1;
    if (saves_set_dir(config_save_dir) < 0 || allocate_buffers() < 0)
        return -1;
    execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    disk_init(disk_read, disk_write);
    init_saves();
    vantor_load();
    vantor_patch();
    // The sound is emulated as with a device, into the ring, and never played.
    if (sound_init(48000, sound_irq, sound_buffer, sound_buffer_size) < 0)
        return -1;
    reset_cpu();
    return replay_open(recording);
}

void shutdown()
{
    exit_replay(); // a recording gets its end record
    sound_record_close();
    exit_rewind();
    msaa_auto_end();
    hmd_controller_close(); // before SDL goes
    exit_opengl_panel();
    exit_opengl();
    exit_opengl_stereo();
    exit_ovr();
    exit_sdl();
    exit_savestate();
    exit_disk();
    exit_execute(); // the guest's buffers go next
    free(chipreg);
    chipreg = nullptr;
    free(stop_event);
    stop_event = nullptr;
    free(memory);
    memory = nullptr;
    sound_exit(); // the audio device is closed by now; the ring goes next
    free(sound_buffer);
    sound_buffer = nullptr;
    free(image);
    image = nullptr;
    while (help_views > 0) {
        help_views--;
        free(help_osd[help_views]);
        help_osd[help_views] = nullptr;
    }
    free(info_osd);
    info_osd = nullptr;
    exit_timing_overlay();
    exit_help_panels();
    exit_settings_menu();
}
