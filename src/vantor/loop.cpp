// The main loop: the emulated vertical blank, the game's frames and the presented frames.
#include "loop.h"

#include "app.h"
#include "comfort.h"
#include "config.h"
#include "osd.h"
#include "msaa_auto.h"
#include "render.h"
#include "replay.h"
#include "rewind.h"
#include "savestate.h"
#include "settings_menu.h"
#include "timing_overlay.h"
#include "vr_controls.h"

#include "libcpu/execute.h"
#include "libcpu/m68k.h"
#include "libframerate/frame_stats.h"
#include "libframerate/framerate.h"
#include "libjoystick/joystick.h"
#include "libopengl/opengl.h"
#include "libopengl/opengl_panel.h"
#include "libopengl/opengl_stereo.h"
#include "libopengl/opengl_uploads.h"
#include "libovr/keyboard.h"
#include "libovr/ovr.h"
#include "libsdl/print.h"
#include "libsdl/quit_signal.h"
#include "libsdl/sdl.h"
#include "libsound/sound.h"
#include "libvideo/video.h"
#include "vantor.h"
#include "vantor2.h"
#include "state_record.h"

#include <cmath>
#include <cstdio>

int intro_skipped;
static int quit;
static int guest_failed; // the guest's program counter left RAM

static const uint32_t VBL_MS = 20;
static const uint32_t BACKLOG_MS = 80;
static const double CPU_HZ = 7093790.0;
static const double VBL_SECONDS = 0.02;
static const double INTRO_FPS = 10.0;
static const double INTERSTELLAR_FPS = 50.0;
// The emulated picture: 320 x 200 from beam line 44, the panel from picture row
// 136 (row 272 of the double-size image).
static const int PICTURE_WIDTH = 320;
static const int PICTURE_HEIGHT = 200;
static const int DIWSTART = 44;
static const int PANEL_ROW = 136;
static const int PANEL_LINE = 272;
static const double PICTURE_FOV = 64.0;
// Longest fast-forward of the intro, in emulated seconds.
static const int INTRO_MAX_SECONDS = 300;

// The virtual keyboard is drawn while the right hand points at it.
static const int &vr_keyboard_on = keyboard_on;

static unsigned int guest_read_16(unsigned int address) { return m68k_read_memory_16(address); }

// What the sound emulated goes into a recording: it follows how far the ring drained.
static void sound_ring_step()
{
    replay_note_sound(render_sound_ring(memory, SOUND_FRAMES_PER_VBL, config_audio_filter));
}
static void sound_ring_ahead(int target)
{
    replay_note_sound(render_sound_ahead(memory, target, config_audio_filter));
}

// The timing overlay's picture only while it is switched on.
static const uint8_t *timing_overlay_shown(uint64_t now_us, double refresh_hz)
{
    return timing_overlay_on ? timing_overlay_image(now_us, refresh_hz) : nullptr;
}

// The window is drawn only when it shows something and can be seen, once a refresh.
static int mirror_due() { return mirror_view_ovr() != MIRROR_VIEW_OFF && mirror_due_sdl(); }
// Since the copy, the window may have been hidden or covered, or the mirror turned off.
static int mirror_seen() { return mirror_view_ovr() != MIRROR_VIEW_OFF && mirror_seen_sdl(); }

loop_calls loop_default_calls()
{
    loop_calls c;
    c.ticks_sdl = ticks_sdl;
    c.event_sdl = event_sdl;
    c.swap_sdl = swap_sdl;
    c.mirror_due = mirror_due;
    c.mirror_seen = mirror_seen;
    c.framerate_measure = framerate_measure;
    c.begin_render_ovr = begin_render_ovr;
    c.begin_render_ovr_eye = begin_render_ovr_eye;
    c.end_render_ovr_eye = end_render_ovr_eye;
    c.end_render_ovr = end_render_ovr;
    c.render_mirror_ovr = render_mirror_ovr;
    c.opengl_clear = opengl_clear;
    c.opengl_blit_image = opengl_blit_image;
    c.opengl_upload_image = opengl_upload_image;
    c.opengl_blit_osd = opengl_blit_osd;
    c.opengl_blit_panel = opengl_blit_panel;
    c.opengl_vignette = opengl_vignette;
    c.opengl_roll_view = opengl_roll_view;
    c.view_roll = comfort_view_roll;
    c.execute_cpu = execute_cpu;
    c.execute_stuck = execute_stuck;
    c.execute_failed = execute_failed;
    c.m68k_read_memory_16 = guest_read_16;
    c.vantor_palette_view = vantor_palette_view;
    c.reset_joystick = reset_joystick;
    c.emul_video = emul_video;
    c.render_audio_step = sound_ring_step;
    c.render_audio_ahead = sound_ring_ahead;
    c.sound_pause = sound_pause;
    c.render_capture_start = render_capture_start;
    c.render_capture_stop = render_capture_stop;
    c.reset_render_capture = reset_render_capture;
    c.render_capture_event = render_capture_event;
    c.render_capture_is_interstellar = render_capture_is_interstellar;
    c.render_eye_position = render_eye_position;
    c.render_all_items = render_all_items;
    c.render_all_white = render_all_white;
    c.vantor_patch_vr = vantor_patch_vr;
    c.handle_vr_poses = handle_vr_poses;
    c.render_vr_keyboard = render_vr_keyboard;
    c.clock_us = frame_clock_us;
    c.reset_comfort = reset_comfort;
    c.comfort_follow_head = comfort_follow_head;
    c.comfort_place_panels = comfort_place_panels;
    c.comfort_flight = comfort_flight;
    c.comfort_vignette_target = comfort_vignette_target;
    c.comfort_vignette_step = comfort_vignette_step;
    c.vr_controls_head = vr_controls_head;
    c.vr_controls_turn_rate = vr_controls_turn_rate;
    c.reset_frame_stats = reset_frame_stats;
    c.frame_stats_add = frame_stats_add;
    c.frame_stats_game_frame = frame_stats_game_frame;
    c.frame_stats_mirror_skipped = frame_stats_mirror_skipped;
    c.frame_stats_pose_age = frame_stats_pose_age;
    c.frame_stats_frame_end = frame_stats_frame_end;
    c.frame_stats_log_period = frame_stats_log_period;
    c.frame_stats_log_summary = frame_stats_log_summary;
    c.msaa_auto_frame = msaa_auto_frame;
    c.msaa_auto_end = msaa_auto_end;
    c.msaa_auto_last_step_up = msaa_auto_last_step_up;
    c.msaa_auto_last_late_share = msaa_auto_last_late_share;
    c.frame_timing_ovr = frame_timing_ovr;
    c.eye_samples_ovr = eye_samples_ovr;
    c.set_multisampling_ovr = set_multisampling_ovr;
    c.osd_info = osd_info;
    c.osd_info_drawn = osd_info_drawn;
    c.osd_prompt_shown = osd_prompt_shown;
    c.osd_prompt_vblank = osd_prompt_vblank;
    c.timing_overlay_image = timing_overlay_shown;
    c.settings_menu_shown = settings_menu_shown;
    c.settings_menu_image = settings_menu_image;
    c.settings_menu_placed = settings_menu_placed;
    c.settings_menu_draw_ray = settings_menu_draw_ray;
    return c;
}

static loop_calls calls = loop_default_calls();
// The vignette drawn into both eyes of this frame.
static double vignette_amount;
static loop_state state;
// A save state was taken before the loop began: loop_begin keeps it.
static int state_restored;

void loop_set_calls(const loop_calls *c) { calls = c ? *c : loop_default_calls(); }

const loop_state &loop_get_state() { return state; }

// The capture's share of the game frame being run.
static uint64_t capture_us;

void special_event(int event)
{
    if (event == STOP_AT_PATCH_VR) {
        calls.vantor_patch_vr();
    } else if (state.render_improved) {
        uint64_t t = calls.clock_us();
        calls.render_capture_event(event);
        capture_us += calls.clock_us() - t;
    }
}

// The mirror drawn into the window's back buffer in the last frame, at this window
// size, and not yet swapped. It is swapped just before the next frame's wait for the
// headset: its copy to the X server then takes time the wait would sleep through
// instead of lengthening the frame that drew it.
static int mirror_owed;
static int mirror_owed_width, mirror_owed_height;

void loop_begin()
{
    calls.reset_frame_stats(calls.clock_us());
    mirror_owed = 0; // a window drawn by an earlier run is not this one's
    if (state_restored) {
        state_restored = 0;
        return;
    }
    state = loop_state{};
    calls.reset_comfort();
    vignette_amount = 0.0;
    state.frame_render = 1.0;
    state.last_time = calls.ticks_sdl();
    state.pass_time = state.last_time;
}

static const int AUDIO_FRAMES_PER_MS = 48;
// A long pass is half forgotten after ten seconds: a machine that stalls now and then
// keeps the lead its stalls need.
static const double PASS_PEAK_HALF_LIFE_MS = 10000.0;
// The lead never plans for passes closer than two vertical blanks: a fast loop may
// slow down from one pass to the next.
static const double PASS_PEAK_FLOOR_MS = 40.0;

int loop_audio_lead(double peak_ms, int ring_frames)
{
    if (peak_ms < PASS_PEAK_FLOOR_MS)
        peak_ms = PASS_PEAK_FLOOR_MS;
    double lead = 2.0 * (int)SOUND_CHUNK_FRAMES + peak_ms * AUDIO_FRAMES_PER_MS;
    // Room stays for the next pass's three vertical blanks.
    double most = ring_frames - 1 - 3 * (int)SOUND_FRAMES_PER_VBL;
    if (lead > most)
        lead = most;
    return lead > 0 ? (int)lead : 0;
}

// The audio device drains the ring between two passes: a slow pass must find the
// sound for its own time already there.
static void note_pass_interval()
{
    uint32_t now = calls.ticks_sdl();
    double interval = (double)(uint32_t)(now - state.pass_time);
    state.pass_time = now;
    state.pass_peak_ms *= exp2(-interval / PASS_PEAK_HALF_LIFE_MS);
    if (interval > state.pass_peak_ms)
        state.pass_peak_ms = interval;
}

// The help pages and the settings menu pause the game.
static int help_pauses_game()
{
    return state.had_first_irq == 1 && (help_view != 0 || calls.settings_menu_shown());
}

static void select_renderers()
{
    state.halvek_size = config_halvek_size;
    if (config_render == 1) {
        state.render_improved = 1;
        state.render_legacy = config_debug_opengl ? 1 : 0;
    } else {
        state.render_legacy = 1;
        state.render_improved = config_debug_opengl;
        if (!state.render_improved)
            calls.reset_render_capture();
    }
}

static int game_frame_due()
{
    if (help_pauses_game())
        return 0;
    return (config_amiga_speed == 0 && state.frame_render != 0.0) ||
           (config_amiga_speed == 1 && state.render_delay <= 0.0) || state.event == STOP_AT_WAIT_INPUT;
}

// The guest runs until its frame ends: waiting for the vertical blank or for input.
// A guest stuck in its frame ends it too, so that the loop goes on answering the
// window and signals while the guest spins.
static void run_game_frame()
{
    replay_note_game_frame();
    uint64_t begin = calls.clock_us();
    capture_us = 0;
    if (state.render_improved)
        calls.render_capture_start(config_fov, config_improve_extend_roads, config_improve_smooth_planets,
                                   config_improve_stars_rotation, config_improve_fix_sky_rotation,
                                   config_improve_round_planets, config_debug_transparent);
    state.cycle_count = 0;
    for (;;) {
        state.cycle_count += calls.execute_cpu(0, &state.event);
        special_event(state.event);
        if (state.event == STOP_AT_CLEAR_SCREEN1)
            intro_skipped = 1;
        if (state.event == STOP_AT_WAIT_VBL || state.event == STOP_AT_WAIT_INPUT)
            break;
        if (calls.execute_stuck() || quit_signal() || calls.execute_failed())
            break;
    }
    if (state.render_improved) {
        uint64_t t = calls.clock_us();
        calls.render_capture_stop();
        capture_us += calls.clock_us() - t;
    }
    uint32_t view = calls.vantor_palette_view();
    for (int i = 0; i < 16; i++)
        state.palette[i] = (uint16_t)calls.m68k_read_memory_16(view + 2 * i);
    if (config_amiga_speed == 1)
        state.render_delay += state.cycle_count / CPU_HZ;
    calls.reset_joystick();
    state.frame_render = 0.0;
    uint64_t spent = calls.clock_us() - begin;
    calls.frame_stats_add(STAGE_CAPTURE, capture_us);
    calls.frame_stats_add(STAGE_EMULATION, spent > capture_us ? spent - capture_us : 0);
    calls.frame_stats_game_frame();
}

// A panel goes to the headset as a layer of its own where it can (ovr.h),
// else it is drawn into the eye.
static void show_panel(int slot, int num, const uint8_t *rgba, int width, int height, const panel_place *place)
{
    double corners[4][3];
    opengl_panel_corners(place, corners);
    ovr_panel where = {{0.0, 0.0, 0.0}, place->yaw,     place->pitch, place->width,
                       place->height,   place->backing, place->margin};
    for (auto &c : corners)
        for (int i = 0; i < 3; i++)
            where.centre[i] += c[i] / 4.0;
    if (!panel_ovr(slot, rgba, width, height, &where))
        calls.opengl_blit_panel(num, rgba, width, height, config_video_filter, place);
}

// A see-through layer over the picture's area (opengl_blit_osd's) as a panel
// layer of its own where it can; 0 when it must be drawn into the eye.
static int show_flat_layer(int slot, const uint8_t *rgba, int width, int height, double scale_x, double scale_y,
                           double offset_x, double offset_y)
{
    double left, right, bottom, top, distance;
    opengl_osd_rect(PANEL_LINE, PICTURE_FOV, config_monitor_distance, 1.0, scale_x, scale_y, offset_x, offset_y,
                    &left, &right, &bottom, &top, &distance);
    ovr_panel where = {
        {(left + right) / 2.0, (bottom + top) / 2.0, -distance}, 0.0, 0.0, right - left, top - bottom, 0.0, 0.0};
    return panel_ovr(slot, rgba, width, height, &where);
}

// In the headset the pages and lines are opaque panels large enough to read:
// the pages where the head looked when they opened, the lines below them or,
// without a page, below the view centre, following the head; none covers another.
static void draw_osd_panels(const uint8_t *state_preview)
{
    comfort_sizes sizes{};
    const uint8_t *page = nullptr;
    // The menu needs a panel: at text scale 0 it takes the size of 1.
    double text_scale = config_text_scale > 0.0 ? config_text_scale : 1.0;
    int page_slot = OVR_PANEL_PAGE;
    const uint8_t *menu = calls.settings_menu_image(text_scale, &sizes.page_width, &sizes.page_height);
    int shown = help_view > 0 && help_view <= help_panels && help_panel[help_view - 1];
    if (menu) { // in the page's place
        page = menu;
        page_slot = OVR_PANEL_MENU;
    } else if (shown) {
        page = help_panel[help_view - 1];
        sizes.page_width = help_panel_width[help_view - 1];
        sizes.page_height = help_panel_height[help_view - 1];
    } else if (state_preview) {
        // The chosen save state's picture where a page would be.
        page = state_preview;
        sizes.page_width = IMAGE_WIDTH;
        sizes.page_height = IMAGE_HEIGHT;
        // A picture: at any text scale no larger than the help pages' box.
        sizes.page_scale = comfort_fit_scale(IMAGE_WIDTH, IMAGE_HEIGHT, config_text_scale, PANEL_HALF_WIDTH_TAN,
                                             PANEL_HALF_HEIGHT_TAN);
    }
    int prompt = calls.osd_prompt_shown() && prompt_osd;
    if (prompt) {
        sizes.prompt_width = prompt_panel_width;
        sizes.prompt_height = prompt_panel_height;
    }
    int info = osd_timer != 0 && info_panel;
    if (info) {
        sizes.info_width = info_panel_width;
        sizes.info_height = info_panel_height;
    }
    const uint8_t *overlay = calls.timing_overlay_image(calls.clock_us(), refresh_rate_ovr());
    if (overlay) {
        sizes.overlay_width = TIMING_OVERLAY_WIDTH;
        sizes.overlay_height = TIMING_OVERLAY_HEIGHT;
    }
    comfort_places places;
    calls.comfort_place_panels(&sizes, text_scale, config_monitor_distance, &places);
    if (menu)
        calls.settings_menu_placed(&places.page);
    if (page)
        show_panel(page_slot, 0, page, sizes.page_width, sizes.page_height, &places.page);
    if (prompt)
        show_panel(OVR_PANEL_PROMPT, 2, prompt_osd, sizes.prompt_width, sizes.prompt_height, &places.prompt);
    if (info)
        show_panel(OVR_PANEL_INFO, 1, info_panel, sizes.info_width, sizes.info_height, &places.info);
    if (osd_timer != 0)
        calls.osd_info_drawn(calls.ticks_sdl());
    if (overlay)
        show_panel(OVR_PANEL_TIMING, 3, overlay, sizes.overlay_width, sizes.overlay_height, &places.overlay);
}

static void draw_osd_layers()
{
    const uint8_t *state_preview = savestate_preview_page();
    if (config_text_scale > 0.0 || calls.settings_menu_shown()) {
        draw_osd_panels(state_preview);
        return;
    }
    // The flat layers go to the headset as quad layers too where it takes them.
    const uint8_t *page = help_view > 0 && help_view <= HELP_PAGES && help_osd[help_view - 1]
                              ? help_osd[help_view - 1]
                              : state_preview; // the chosen save state's picture, on the help pages' layer
    if (page && !show_flat_layer(OVR_PANEL_PAGE, page, IMAGE_WIDTH, IMAGE_HEIGHT, 1.0, 1.0, 0.0, 0.0))
        calls.opengl_blit_osd(0, page, config_video_filter, PANEL_LINE, PICTURE_FOV, config_monitor_distance, 1.0,
                              1.0, 1.0, 0.0, 0.0);
    if (osd_timer != 0) {
        if (!show_flat_layer(OVR_PANEL_INFO, info_osd, INFO_WIDTH, INFO_HEIGHT, 0.5, 0.04, 0.5, -0.95))
            calls.opengl_blit_osd(1, info_osd, config_video_filter, PANEL_LINE, PICTURE_FOV,
                                  config_monitor_distance, 1.0, 0.5, 0.04, 0.5, -0.95);
        calls.osd_info_drawn(calls.ticks_sdl());
    }
    if (const uint8_t *overlay = calls.timing_overlay_image(calls.clock_us(), refresh_rate_ovr())) {
        // Its texels as wide and high as they were at 320 x 64.
        const double high = 0.003 * (int)TIMING_OVERLAY_HEIGHT;
        if (!show_flat_layer(OVR_PANEL_TIMING, overlay, TIMING_OVERLAY_WIDTH, TIMING_OVERLAY_HEIGHT, 0.6, high,
                             -0.35, -0.75))
            calls.opengl_blit_osd(2, overlay, config_video_filter, PANEL_LINE, PICTURE_FOV,
                                  config_monitor_distance, 1.0, 0.6, high, -0.35, -0.75);
    }
}

// After the scene, under the text: the eye's edges darken while the player is
// turned or flown by the controls.
static void draw_vignette()
{
    if (vignette_amount > 0.0 && calls.opengl_vignette)
        calls.opengl_vignette(vignette_amount);
}

// Both eyes' scene drawn in one pass (--stereo): both eyes begun, the scene's
// items gone through once and drawn for both; each eye then takes its copy.
struct both_eyes {
    double camera[2][3];
    int scene; // 0 drawn for both, -1 nothing captured, SCENE_PER_EYE: each eye draws it
};
enum { SCENE_PER_EYE = 1 };

static double scene_inter() { return config_amiga_speed == 1 ? 1.0 : state.frame_time; }

// A level horizon: the whole view turned back by the game's roll, so that the
// world stays level and the panel and sights roll instead.
static double scene_roll(double inter)
{
    return config_level_horizon && !state.all_white ? calls.view_roll(inter) : 0.0;
}

static void begin_both_eyes(both_eyes *both)
{
    // Drawn in layers, the eyes are two layers of one image where the headset makes
    // one, which the pass draws straight into (asked once; the chains follow the way).
    opengl_stereo_eyes_are_layers(set_eye_layers_ovr(opengl_stereo_way() == STEREO_LAYERED));
    for (int eye = 0; eye < 2; eye++) {
        double *c = both->camera[eye];
        calls.begin_render_ovr_eye(eye, &c[0], &c[1], &c[2]);
        opengl_stereo_keep_eye(eye);
    }
    both->scene = SCENE_PER_EYE;
    if (!state.render_improved)
        return;
    double inter = scene_inter();
    render_eye_positions(both->camera[0], both->camera[1]);
    double roll = scene_roll(inter);
    if (roll != 0.0)
        calls.opengl_roll_view(-roll);
    opengl_stereo_record_begin();
    int rc = state.all_white ? calls.render_all_white(1) : calls.render_all_items(inter, 1);
    opengl_stereo_record_end();
    if (rc != 0)
        both->scene = -1;
    else if (opengl_stereo_draw() == 0)
        both->scene = 0;
    if (roll != 0.0)
        calls.opengl_roll_view(0.0);
}

static void draw_eye(int eye, const both_eyes *both)
{
    double camera_x, camera_y, camera_z;
    if (both) {
        opengl_stereo_resume_eye(eye);
        camera_x = both->camera[eye][0];
        camera_y = both->camera[eye][1];
        camera_z = both->camera[eye][2];
    } else {
        calls.begin_render_ovr_eye(eye, &camera_x, &camera_y, &camera_z);
    }
    int copied = both && both->scene == 0 && state.render_improved;
    if (!copied)
        calls.opengl_clear(1);
    int legacy = state.render_legacy;
    if (state.render_improved) {
        double inter = scene_inter();
        calls.render_eye_position(camera_x, camera_y, camera_z);
        double roll = scene_roll(inter);
        if (roll != 0.0)
            calls.opengl_roll_view(-roll);
        int rc;
        if (copied) {
            opengl_stereo_copy(eye);
            rc = 0;
        } else if (both && both->scene == -1) {
            rc = -1;
        } else {
            rc = state.all_white ? calls.render_all_white(1) : calls.render_all_items(inter, 1);
        }
        if (rc != 0) {
            if (roll != 0.0)
                calls.opengl_roll_view(0.0);
            legacy = 1; // nothing captured: the emulated picture instead
        } else {
            calls.opengl_blit_image(image, config_video_filter, PANEL_LINE, 1, config_fov, config_monitor_distance,
                                    state.halvek_size, 1);
            if (roll != 0.0)
                calls.opengl_roll_view(0.0);
            draw_vignette();
            draw_osd_layers();
        }
    }
    if (legacy) {
        if (state.had_first_irq == 1)
            calls.emul_video(image, memory, state.palette, PICTURE_WIDTH, PICTURE_HEIGHT, DIWSTART, chipreg, 0,
                             PANEL_ROW, 1);
        calls.opengl_blit_image(image, config_video_filter, PANEL_LINE, 0, PICTURE_FOV, config_monitor_distance,
                                1.0, 0);
        draw_vignette();
        draw_osd_layers();
    }
    if (vr_keyboard_on)
        calls.render_vr_keyboard(camera_x, camera_y);
    calls.settings_menu_draw_ray();
    calls.end_render_ovr_eye(eye);
}

// Each step's time goes to its stage of the frame statistics.
static uint64_t stage_end(int stage, uint64_t begin)
{
    uint64_t now = calls.clock_us();
    calls.frame_stats_add(stage, now - begin);
    return now;
}

// What the comfort options make of this frame, before either eye is drawn.
static void comfort_frame()
{
    double yaw, pitch;
    calls.vr_controls_head(&yaw, &pitch);
    calls.comfort_follow_head(yaw, pitch,
                              calls.settings_menu_shown() ? -1 : help_view); // the menu stands as a page
    double flight = state.render_improved ? calls.comfort_flight(vantor_get_info_walking()) : 0.0;
    vignette_amount = calls.comfort_vignette_step(
        calls.comfort_vignette_target(config_vignette, calls.vr_controls_turn_rate(), flight));
}

// The current pass's wait for the headset's turn.
static uint64_t wait_us;

// A resize since the copy leaves the back buffer's content undefined: never shown;
// nor is a copy the window can no longer show.
static void swap_owed_mirror()
{
    if (!mirror_owed)
        return;
    mirror_owed = 0;
    if (mirror_owed_width == window_width && mirror_owed_height == window_height && calls.mirror_seen())
        calls.swap_sdl();
}

static void present_frame()
{
    comfort_frame();
    uint64_t t = calls.clock_us();
    swap_owed_mirror();
    t = stage_end(STAGE_MIRROR, t);
    calls.begin_render_ovr();
    uint64_t waited = t;
    t = stage_end(STAGE_WAIT, t);
    wait_us = t - waited;
    // While the runtime shows something else, no eye is drawn (nor mirrored); the game
    // goes on. The pictures both eyes show are uploaded once, by the left eye: uploading
    // them again would make the right eye wait for the left one's drawing.
    int eyes = eyes_shown_ovr();
    if (eyes) {
        opengl_eyes_begin();
        // The picture both eyes show goes up before either eye's drawing is queued:
        // after it, the upload would wait for that drawing (see opengl_upload_image).
        if (state.render_improved)
            calls.opengl_upload_image(image, PANEL_LINE, 1);
        both_eyes both;
        int one_pass = opengl_stereo_way() != STEREO_TWO_PASS;
        if (one_pass)
            begin_both_eyes(&both);
        draw_eye(0, one_pass ? &both : nullptr);
        t = stage_end(STAGE_EYE_LEFT, t);
        draw_eye(1, one_pass ? &both : nullptr);
        opengl_eyes_end();
        t = stage_end(STAGE_EYE_RIGHT, t);
    }
    // The mirror copies the eye images before they go to the headset.
    int mirror = eyes && calls.mirror_due();
    if (mirror)
        calls.render_mirror_ovr(window_width, window_height);
    else
        calls.frame_stats_mirror_skipped();
    t = stage_end(STAGE_MIRROR, t);
    calls.end_render_ovr();
    calls.frame_stats_pose_age((uint64_t)pose_age_ovr());
    stage_end(STAGE_SUBMIT, t);
    if (mirror) {
        mirror_owed = 1;
        mirror_owed_width = window_width;
        mirror_owed_height = window_height;
    }
}

static uint64_t vertical_blanks_run;
uint64_t loop_vertical_blanks() { return vertical_blanks_run; }

// One emulated 1/50 s: the guest's vertical-blank interrupt, the panel rows of
// the picture and 20 ms of audio (a replay emulates the recorded sound instead).
static void vertical_blank(int sound)
{
    vertical_blanks_run++;
    replay_note_vertical_blank();
    rewind_note_vertical_blank();
    calls.execute_cpu(3, nullptr);
    state.all_white = calls.emul_video(image, memory, state.palette, PICTURE_WIDTH, PICTURE_HEIGHT, DIWSTART,
                                       chipreg, PANEL_ROW, PICTURE_HEIGHT, 1);
    if (sound)
        calls.render_audio_step();
    calls.osd_prompt_vblank();
}

static void owe_less()
{
    if (state.render_delay != 0.0) {
        state.render_delay -= VBL_SECONDS;
        if (state.render_delay < 0.0)
            state.render_delay = 0.0;
    }
    state.had_first_irq = 1;
}

void loop_replay_game_frame()
{
    select_renderers();
    run_game_frame();
}

void loop_replay_vertical_blank()
{
    vertical_blank(0);
    owe_less();
}

// Real time since the last step, at most 80 ms of it, in steps of 20 ms; the
// remainder waits for the next pass.
static void vertical_blanks()
{
    uint32_t now = calls.ticks_sdl();
    uint32_t diff = now - state.last_time;
    if (diff > BACKLOG_MS) {
        diff = BACKLOG_MS;
        state.last_time = now - BACKLOG_MS;
    }
    while (diff > VBL_MS) {
        vertical_blank(1);
        diff -= VBL_MS;
        state.last_time += VBL_MS;
        owe_less();
    }
}

// --multisampling auto: fewer samples while the headset reports late frames during play,
// more again after a long stretch on time; between frames.
static void adapt_multisampling(uint64_t now_us, uint64_t busy_us)
{
    ovr_frame_timing timing;
    if (calls.frame_timing_ovr(&timing) < 0)
        return;
    msaa_auto_input frame;
    frame.now_us = now_us;
    frame.late = timing.late;
    frame.in_play = help_view == 0 && !calls.settings_menu_shown() && !savestate_preview_page();
    frame.period_us = timing.period * 1e6;
    frame.busy_us = busy_us;
    int samples = calls.msaa_auto_frame(frame);
    if (samples == 0)
        return;
    int before = calls.eye_samples_ovr();
    if (calls.set_multisampling_ovr(samples) < 0) {
        calls.msaa_auto_end();
        return;
    }
    if (calls.msaa_auto_last_step_up())
        _print_info("Multisampling raised from %d to %d samples: every frame on time for 10 s\n", before, samples);
    else
        _print_info("Multisampling lowered from %d to %d samples: %.0f%% of the headset's frames were late "
                    "for 3 s\n",
                    before, samples, 100.0 * calls.msaa_auto_last_late_share());
    char value[16];
    snprintf(value, sizeof value, "%d (auto)", samples);
    calls.osd_info("multisampling", value);
}

int loop_pass()
{
    uint64_t pass_begin = calls.clock_us();
    note_pass_interval();
    calls.handle_vr_poses();

    double rate = calls.render_capture_is_interstellar() ? INTERSTELLAR_FPS
                  : intro_skipped == 0                   ? INTRO_FPS
                                                         : config_fps;
    state.frame_step = vbl_duration * rate;
    if (state.frame_step > 1.0)
        state.frame_step = 1.0;

    if (calls.event_sdl() != 0 || quit_signal())
        return 1;
    // While the rewind is held, time runs backwards instead: no frame, no blank, no sound.
    int rewinding = rewind_pass_begin(calls.ticks_sdl());

    select_renderers();

    // A replay runs the recorded game frames and vertical blanks instead of the clock's.
    if (game_frame_due() && !replay_playing() && !rewinding)
        run_game_frame();
    if (calls.execute_failed()) {
        guest_failed = 1;
        return 1;
    }

    present_frame();

    if (!help_pauses_game()) {
        state.frame_time += state.frame_step;
        if (state.frame_time >= 1.0) {
            state.frame_time -= 1.0;
            state.frame_render = 1.0;
        }
    }
    calls.framerate_measure();

    if (rewinding) {
        calls.sound_pause(1);
        state.last_time = calls.ticks_sdl(); // on from the state reached when it is let go
    } else if (help_pauses_game()) {
        calls.sound_pause(1);
    } else if (replay_playing()) {
        replay_advance(calls.ticks_sdl());
        state.last_time = calls.ticks_sdl(); // the player goes on from here when it ends
        calls.sound_pause(0);
    } else {
        uint64_t t = calls.clock_us();
        vertical_blanks();
        if (state.had_first_irq)
            calls.render_audio_ahead(loop_audio_lead(state.pass_peak_ms, sound_buffer_size));
        calls.sound_pause(0);
        stage_end(STAGE_EMULATION, t);
    }
    if (!rewinding)
        rewind_pass_end();
    uint64_t end = calls.clock_us();
    calls.frame_stats_frame_end(end);
    if (config_stats)
        calls.frame_stats_log_period(end);
    adapt_multisampling(end, end - pass_begin > wait_us ? end - pass_begin - wait_us : 0);
    savestate_poll();
    return 0;
}

// The save-state record, field by field.
enum { LOOP_STATE_SIZE = 4 * 8 + 4 * 4 + 16 * 2 + 4 + 4 + 3 * 4 + 8 + 8 };
// A field added to the loop's state belongs in the save-state record too.
static_assert(sizeof(loop_state) == 120, "extend the save-state record with the new loop field");

size_t loop_state_size() { return LOOP_STATE_SIZE; }

void loop_state_save(uint8_t *out)
{
    state_writer w{out};
    for (double v : {state.frame_step, state.frame_time, state.frame_render, state.render_delay})
        w.f64(v);
    w.i32(state.had_first_irq);
    w.i32(state.event);
    w.i32(state.cycle_count);
    w.i32(intro_skipped);
    for (uint16_t c : state.palette)
        w.u16(c);
    w.i32(state.all_white);
    w.u32(calls.ticks_sdl() - state.last_time);
    w.i32(state.render_legacy);
    w.i32(state.render_improved);
    w.u32(calls.ticks_sdl() - state.pass_time);
    w.f64(state.halvek_size);
    w.f64(state.pass_peak_ms);
}

static void read_loop_state(const uint8_t *in, loop_state &s, int &skipped, uint32_t &since, uint32_t &since_pass)
{
    state_reader r{in, in + LOOP_STATE_SIZE};
    for (double *v : {&s.frame_step, &s.frame_time, &s.frame_render, &s.render_delay})
        *v = r.f64();
    s.had_first_irq = r.i32();
    s.event = r.i32();
    s.cycle_count = r.i32();
    skipped = r.i32();
    for (uint16_t &c : s.palette)
        c = (uint16_t)r.u16();
    s.all_white = r.i32();
    since = r.u32();
    s.render_legacy = r.i32();
    s.render_improved = r.i32();
    since_pass = r.u32();
    s.halvek_size = r.f64();
    s.pass_peak_ms = r.f64();
}

int loop_state_check(const uint8_t *in, size_t size)
{
    if (size != LOOP_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    loop_state s{};
    int skipped;
    uint32_t since, since_pass;
    read_loop_state(in, s, skipped, since, since_pass);
    bool flags = true;
    for (int f : {s.had_first_irq, skipped, s.all_white, s.render_legacy, s.render_improved})
        flags = flags && state_flag((uint32_t)f);
    if (!flags || !(s.frame_step >= 0.0 && s.frame_step <= 1.0) || !(s.frame_time >= 0.0 && s.frame_time < 1.0) ||
        !(s.frame_render == 0.0 || s.frame_render == 1.0) || !(s.render_delay >= 0.0 && s.render_delay < 3600.0) ||
        s.event < 0 || s.event > 255 || !state_finite(s.halvek_size) ||
        !(s.pass_peak_ms >= 0.0 && s.pass_peak_ms < 3600e3))
        return STATE_RECORD_VALUE;
    return STATE_RECORD_OK;
}

void loop_state_load(const uint8_t *in)
{
    uint32_t since, since_pass;
    read_loop_state(in, state, intro_skipped, since, since_pass);
    // More than the loop ever catches up with is of no use.
    uint32_t now = calls.ticks_sdl();
    state.last_time = now - (since > BACKLOG_MS ? BACKLOG_MS : since);
    state.pass_time = now - since_pass;
}

void loop_keep_state() { state_restored = 1; }

uint32_t loop_clock() { return calls.ticks_sdl(); }

void loop_quit(int end) { quit = end ? 1 : 0; }

int loop_quitting() { return quit; }

int main_loop()
{
    loop_begin();
    guest_failed = 0;
    replay_loop_began();
    while (!quit)
        if (loop_pass() != 0)
            break;
    if (config_stats)
        calls.frame_stats_log_summary();
    return guest_failed ? 1 : 0;
}

void skip_intro()
{
    if (intro_skipped == 1)
        return;
    replay_note_skip_intro();
    _print_info("*** Skipping intro, fast forwarding... ***\n\n");
    // A guest whose intro never ends (or that waits for input in it) would
    // hold the program here for good: after five emulated minutes it plays on.
    int64_t cycles_left = (int64_t)(INTRO_MAX_SECONDS * CPU_HZ);
    int vblanks_left = INTRO_MAX_SECONDS * 50;
    double render_delay = 0.0;
    int event = 0;
    for (;;) {
        if (render_delay <= 0.0) {
            int64_t sum = 0;
            int stuck = 0;
            do {
                int cycles = calls.execute_cpu(0, &event);
                sum += cycles;
                cycles_left -= cycles;
                stuck = calls.execute_stuck();
            } while (event != STOP_AT_WAIT_VBL && event != STOP_AT_CLEAR_SCREEN1 && cycles_left > 0 && !stuck &&
                     !quit_signal() && !calls.execute_failed());
            if (calls.execute_failed())
                return; // the loop ends the program at its first pass
            if (stuck || quit_signal()) {
                _print_info("The intro did not end; it plays on\n");
                return;
            }
            render_delay += sum / CPU_HZ;
        }
        calls.execute_cpu(3, nullptr);
        if (render_delay != 0.0) {
            render_delay -= VBL_SECONDS;
            if (render_delay < 0.0)
                render_delay = 0.0;
        }
        if (event == STOP_AT_CLEAR_SCREEN1)
            break;
        if (cycles_left <= 0 || --vblanks_left == 0) {
            _print_info("The intro did not end within %d s of emulated time; it plays on\n", INTRO_MAX_SECONDS);
            return;
        }
    }
    intro_skipped = 1;
}
