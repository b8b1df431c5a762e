// The main loop: vertical blanks, game frames and presented frames.
#pragma once

#include <cstddef>
#include <cstdint>

extern int intro_skipped; // the intro is over (fast-forwarded or played)

// Runs until loop_quit(1), the window or a signal asks the program to end, or the
// guest cannot go on; returns the status the program ends with: 0, or 1 after a
// guest whose program counter left its RAM (reported).
int main_loop();
// 1: the loop ends before its next pass (CTRL+C with --ctrl-c); 0 takes it back.
// The loop's own state is written only by the loop, through calls like this one.
void loop_quit(int end);
int loop_quitting();
// Fast-forwards the guest through its intro.
void skip_intro();
// A stop event met while a game frame runs: to the VR movement patch or the
// render capture.
void special_event(int event);

// Frames the sound ring should hold after a pass that came `peak_ms` after the one
// before: enough for the audio device until the next pass, plus two of its requests.
int loop_audio_lead(double peak_ms, int ring_frames);

// What the loop keeps between its passes.
struct loop_state {
    double frame_step;    // game frames per presented frame, at most 1
    double frame_time;    // fraction of a game frame since the last became due
    double frame_render;  // 1 when a game frame is due at fast render speed
    double render_delay;  // emulated seconds the last game frame still owes
    int had_first_irq;    // a vertical blank has been emulated
    int event;            // the last stop event of the guest
    int cycle_count;      // 68000 cycles of the last game frame
    uint16_t palette[16]; // the game's view colours at the end of its last frame
    int all_white;        // the last vertical blank's picture was all white
    uint32_t last_time;   // vertical-blank clock, milliseconds
    int render_legacy;    // this pass draws the emulated picture
    int render_improved;  // this pass draws the improved view
    double halvek_size;   // panel scale taken for this pass
    uint32_t pass_time;   // millisecond clock at the start of the last pass
    double pass_peak_ms;  // longest recent interval between passes, slowly forgotten
};
const loop_state &loop_get_state();
// Vertical blanks emulated since the program started: emulated time, which a loaded
// machine's skipped real time does not move (tests wait by it).
uint64_t loop_vertical_blanks();

// Save states: the loop's clocks and rates and the intro flag as a plain byte record
// (its size, writing it, checking a record: 0, or STATE_RECORD_LENGTH /
// STATE_RECORD_VALUE of state_record.h, and taking one that passed the check). The
// vertical-blank clock is kept as the time since its last step, so it goes on from
// the host's clock of the moment. After loop_keep_state, the next loop_begin keeps
// the state as it is (a save state taken before the loop began).
size_t loop_state_size();
void loop_state_save(uint8_t *out);
int loop_state_check(const uint8_t *in, size_t size);
void loop_state_load(const uint8_t *in);
void loop_keep_state();
// The loop's millisecond clock (the host's, or a test's): what the frame-rate measure
// and the loop's own clocks count in.
uint32_t loop_clock();

// One game frame and one vertical blank (without its sound) as the loop runs them:
// a replay drives them in the order it recorded.
void loop_replay_game_frame();
void loop_replay_vertical_blank();

// The loop's start state, then one pass at a time; loop_pass returns non-zero
// when the window or a signal (quit_signal) asked the program to end or the guest
// cannot go on. main_loop is these two.
void loop_begin();
int loop_pass();

// Everything the loop reaches outside the application, as plain function
// pointers: by default the real platform, guest and renderer calls; tests put
// their own clock, guest and display here and drive the loop without a window.
struct loop_calls {
    // host platform
    uint32_t (*ticks_sdl)();
    int (*event_sdl)();
    void (*swap_sdl)();
    int (*mirror_due)();  // the mirror window is to be drawn and swapped this frame
    int (*mirror_seen)(); // the mirror drawn in the last frame may still be swapped
    void (*framerate_measure)();
    void (*begin_render_ovr)();
    void (*begin_render_ovr_eye)(int eye, double *camera_x, double *camera_y, double *camera_z);
    void (*end_render_ovr_eye)(int eye);
    void (*end_render_ovr)();
    void (*render_mirror_ovr)(int view_width, int view_height);
    void (*opengl_clear)(int flip_y);
    void (*opengl_blit_image)(uint8_t *rgb, int filter, int halvek_at_line, int render_halvek_only, double fov,
                              double monitor_distance, double halvek_size, int halvek_case);
    void (*opengl_upload_image)(uint8_t *rgb, int halvek_at_line, int render_halvek_only);
    void (*opengl_blit_osd)(int num, const uint8_t *rgba, int filter, int halvek_at_line, double fov,
                            double monitor_distance, double halvek_size, double scale_x, double scale_y,
                            double offset_x, double offset_y);
    // the headset's text panels and comfort vignette
    void (*opengl_blit_panel)(int num, const uint8_t *rgba, int width, int height, int filter,
                              const struct panel_place *place);
    double (*opengl_vignette)(double amount);
    void (*opengl_roll_view)(double roll);
    double (*view_roll)(double inter); // the game's roll this frame is drawn with
    // guest and chips
    int (*execute_cpu)(int irq, int *event);
    int (*execute_stuck)();  // the last run ended at its limit, not at its stop
    int (*execute_failed)(); // the guest cannot go on (its program counter left RAM)
    unsigned int (*m68k_read_memory_16)(unsigned int address);
    uint32_t (*vantor_palette_view)();
    void (*reset_joystick)();
    int (*emul_video)(uint8_t *rgb, const uint8_t *memory, const uint16_t *render_palette, int width, int height,
                      int diwstart, const uint16_t *io, int start, int stop, int double_size);
    void (*render_audio_step)();                 // 20 ms of audio into the sound ring
    void (*render_audio_ahead)(int target_fill); // tops the ring up to this many frames
    void (*sound_pause)(int paused);             // the game stands still (help page)
    // improved renderer and VR controllers
    void (*render_capture_start)(double fov, int extend_roads, int smooth_planets, int stars_rotation,
                                 int fix_sky_rotation, int round_planets, int debug_transparent);
    void (*render_capture_stop)();
    void (*reset_render_capture)();
    void (*render_capture_event)(int event);
    int (*render_capture_is_interstellar)();
    void (*render_eye_position)(double camera_x, double camera_y, double camera_z);
    int (*render_all_items)(double inter, int vr);
    int (*render_all_white)(int vr);
    void (*vantor_patch_vr)();
    void (*handle_vr_poses)();
    void (*render_vr_keyboard)(double camera_x, double camera_y);
    // the clock of the frame statistics, microseconds
    uint64_t (*clock_us)();
    // comfort (comfort.h): the panels' places, the head the pages follow, the vignette
    void (*reset_comfort)();
    void (*comfort_follow_head)(double head_yaw, double head_pitch, int help_page);
    void (*comfort_place_panels)(const struct comfort_sizes *sizes, double text_scale, double distance,
                                 struct comfort_places *out);
    double (*comfort_flight)(int walking);
    double (*comfort_vignette_target)(double strength, double turn_rate, double flight);
    double (*comfort_vignette_step)(double target);
    // VR controls (vr_controls.h): the head's turn and the controls' turning rate
    void (*vr_controls_head)(double *yaw, double *pitch);
    double (*vr_controls_turn_rate)();
    // the frame statistics (libframerate/frame_stats.h)
    void (*reset_frame_stats)(uint64_t now_us);
    void (*frame_stats_add)(int stage, uint64_t us);
    void (*frame_stats_game_frame)();
    void (*frame_stats_mirror_skipped)();
    void (*frame_stats_pose_age)(uint64_t us);
    void (*frame_stats_frame_end)(uint64_t now_us);
    void (*frame_stats_log_period)(uint64_t now_us);
    void (*frame_stats_log_summary)();
    // --multisampling auto (msaa_auto.h) and the headset's side of it
    int (*msaa_auto_frame)(const struct msaa_auto_input &frame);
    void (*msaa_auto_end)();
    int (*msaa_auto_last_step_up)();
    double (*msaa_auto_last_late_share)();
    int (*frame_timing_ovr)(struct ovr_frame_timing *timing);
    int (*eye_samples_ovr)();
    int (*set_multisampling_ovr)(int samples);
    // the information line and the recentre prompt (osd.h)
    void (*osd_info)(const char *label, const char *value);
    void (*osd_info_drawn)(uint32_t now);
    int (*osd_prompt_shown)();
    void (*osd_prompt_vblank)();
    // the timing overlay's picture while CTRL+T shows it, else null (timing_overlay.h)
    const uint8_t *(*timing_overlay_image)(uint64_t now_us, double refresh_hz);
    // the settings menu (settings_menu.h): open, its picture, where it was placed, its ray
    int (*settings_menu_shown)();
    const uint8_t *(*settings_menu_image)(double text_scale, int *width, int *height);
    void (*settings_menu_placed)(const struct panel_place *place);
    void (*settings_menu_draw_ray)(); // in each eye, after the panels
};
// The default calls.
loop_calls loop_default_calls();
// Replaces the calls; null goes back to the defaults.
void loop_set_calls(const loop_calls *calls);
