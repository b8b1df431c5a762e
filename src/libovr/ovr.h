// The head-mounted display session and the per-eye rendering.
#pragma once

#include <cstdint>

// Opens the headset session with one render target per eye (multisampling
// samples each when above 1) and the mirror for the window; needs the OpenGL
// context current. 0, or -22 after reporting why and releasing everything.
int init_ovr(int multisampling);
// Releases swap chains, framebuffers, the session and the runtime; safe in any state.
void exit_ovr();

// Reads head, right hand and controllers for this frame (positions in scene
// units of 0.0254 m, angles in radians) and fixes the eye poses the frame is
// rendered with. Buttons and sticks keep the caller's values when no controller
// input is available.
void get_poses_ovr(int *button_a, int *button_b, int *button_x, int *button_y, int *button_menu,
                   int *button_left_trigger, int *button_right_trigger, int *button_left_thumb,
                   int *button_right_thumb, double *hand_right_x, double *hand_right_y, double *hand_right_z,
                   double *hand_right_yaw, double *hand_right_pitch, double *hand_right_roll, double *stick_left_x,
                   double *stick_left_y, double *stick_right_x, double *stick_right_y, double *head_yaw,
                   double *head_pitch, double *head_roll);

// What the window mirrors of the headset: both eyes side by side, one eye, or nothing.
enum { MIRROR_VIEW_BOTH = 0, MIRROR_VIEW_LEFT = 1, MIRROR_VIEW_RIGHT = 2, MIRROR_VIEW_OFF = 3 };
void set_mirror_view_ovr(int view);
// Whether the eyes' depth holds the scene (drawn in each eye's own pass); where
// it does not (the scene copied in as colour from a one-pass target) the headset
// is given no depth rather than a wrong one. Holds until changed (1 at first).
void set_scene_depth_ovr(int holds);
int mirror_view_ovr();

// Starts a frame (waits for the headset's turn).
void begin_render_ovr();
// Eye 0 = left, 1 = right: reads the head pose for this frame's display time once
// more (as late as can be), binds its target, sets viewport and projection (with
// the head's rotation and position) and leaves the matrix mode at model-view;
// returns the eye position in scene units.
void begin_render_ovr_eye(int eye, double *camera_x, double *camera_y, double *camera_z);
void end_render_ovr_eye(int eye);
// Commits both eyes' images and submits them.
void end_render_ovr();
// Copies the eyes the mirror view shows (set_mirror_view_ovr) from the images they
// were drawn into in this frame, letterboxed, into the window's framebuffer of this
// size: one blit per eye at the window's size; the bars beside are cleared. The
// main loop calls it between the last eye and end_render_ovr (a runtime's images
// are no longer ours after the commit); nothing with the view off, or in a frame
// whose eyes were not drawn.
void render_mirror_ovr(int view_width, int view_height);

// Between frames: new eye swap chains with this many samples per pixel (1 or less:
// none) in place of the old ones, whose memory goes back to the system at once.
// 0, or -1 (old chains kept, the cause logged).
int set_multisampling_ovr(int samples);
// Asks for the eyes as two layers of one image (wish 1: what one pass in layers
// draws straight into) or for one image each (0); the chains are made anew only
// when the wish changes, and keep the sample count. Returns 1 when the eyes are
// two layers of one image now (the headset may make none: 0, one each).
int set_eye_layers_ovr(int wish);
int eye_layers_ovr();
// The eyes' samples per pixel as asked for.
int multisampling_ovr();
// The samples per pixel the driver gives the eyes (1: none); 0 without a session.
int eye_samples_ovr();

// The headset's display refresh rate in frames per second as the runtime gives
// it for the frame in hand (it may change from frame to frame); 0 without a session.
double refresh_rate_ovr();
// Microseconds from reading the first eye's head pose to submitting the frame, for
// the last frame submitted; 0 without a session.
double pose_age_ovr();

// The runtime's timing of the frame in hand (the one get_poses_ovr or
// begin_render_ovr waited for). A frame is late when the runtime says so: its
// predicted display time moved on by more than one display period, skipping
// displays; not when it is merely slower than some frame before.
struct ovr_frame_timing {
    double refresh_rate;   // displays per second for this frame
    double period;         // seconds between displays for this frame
    int late;              // this frame skipped displays
    int skipped;           // how many
    long long late_frames; // late frames since the session opened
    long long frames;      // frames waited for since the session opened
};
// 0 with *timing filled, -1 (zeros) without a session.
int frame_timing_ovr(ovr_frame_timing *timing);

// Whether this frame's eyes are to be drawn (after begin_render_ovr): 0 while
// the runtime shows something else (its menu, another program), when eye
// drawing is skipped and end_render_ovr submits nothing; the rest goes on.
int eyes_shown_ovr();

// 1 while the headset is away (its session or its runtime lost, or not ready at
// start) and asked for again every 2 s: the eyes are drawn for the window alone,
// with a still head looking ahead, and nothing goes to the headset.
int headset_lost_ovr();
// 1 once the headset cannot come back (the runtime returned without what the
// program needs): the program quits, with its own exit status.
int headset_gone_ovr();

// The squeeze (hand trigger) of a hand (0 left, 1 right), 0 ... 1, as the last
// get_poses_ovr read it; 0 without controller input.
double hand_trigger_ovr(int hand);
// The right hand's aim pose from the last get_poses_ovr, in the units and
// space of get_poses_ovr's hand: where the pointer ray starts and points
// (the controller's aim where the runtime has one, else its grip).
void aim_ovr(double *x, double *y, double *z, double *yaw, double *pitch, double *roll);

// The hand (0 left, 1 right, the start) whose pose get_poses_ovr reports as its
// hand and aim_ovr as the pointer's, from the next get_poses_ovr on: the left
// one for a left-handed player.
void set_pointer_hand_ovr(int hand);

// Vibrates a hand's controller (0 left, 1 right, -1 both) for `seconds` (at
// most 2.5) at amplitude 0 ... 1 (0 stops it). 0, or -1 without a session or
// controllers that vibrate.
int vibrate_ovr(int hand, double amplitude, double seconds);

// The current eye position becomes the origin of the view and of the hand, and
// the head's facing (its yaw only) straight ahead. Once the eye level is known
// (calibrate_height_ovr, set_eye_level_ovr) the origin's height stays at it.
void reset_observer_ovr();
// The left controller's squeeze (grip) as the last get_poses_ovr read it: 0 to 1.
double left_squeeze_ovr();
// The tracked height (metres) of the eye as it is now becomes the game's eye
// height, for standing and seated play alike; returned to be remembered.
double calibrate_height_ovr();
// A remembered eye level (known 1), or none (0: each recentring takes the eye's
// height as it is then).
void set_eye_level_ovr(int known, double level);
// From the next frame on, head and hand movements from the origin count
// 1/world_scale (1: as tracked), and the eyes and the hand are lifted by
// view_lift metres over the origin (0: none). Kept until changed.
void set_play_space_ovr(double world_scale, double view_lift);

// Where a mirror of mirror_width x mirror_height lands in a view of this size,
// keeping its aspect: 0 with x, y, width, height filled, -1 when nothing fits.
int mirror_viewport_ovr(int view_width, int view_height, int mirror_width, int mirror_height, int *x, int *y,
                        int *width, int *height);

// ---- Panels as the headset's own layers ----
// A panel (a help page, the information line, the timing overlay, a menu)
// goes to the headset as a quad layer of its own, so that the compositor
// samples its text once instead of it being drawn into both eyes and resampled
// again. A module shows its panel in the frame being drawn by calling
// panel_ovr with its own slot, its picture and where the panel stands, any
// time between begin_render_ovr and end_render_ovr; calling it again in the
// same frame (once per eye, as the eyes are drawn) does nothing more. The
// panel is shown in that frame only. panel_ovr returning 0 means the panel did
// not go as a layer (no session, no swap chain to be had): the module then
// draws it into the eyes itself, as it did before layers.
enum ovr_panel_slot {
    OVR_PANEL_PAGE,   // help pages, the save-state preview
    OVR_PANEL_INFO,   // the information line
    OVR_PANEL_PROMPT, // the prompt line
    OVR_PANEL_TIMING, // the timing overlay
    OVR_PANEL_MENU,   // the settings menu
    OVR_PANEL_SLOTS
};
// Where a panel stands, in the scene units and the eye space the eyes are
// drawn in (the observer's origin, -z ahead, y up): its centre, its facing
// (turned by yaw to the left and tipped by pitch up from facing +z, i.e. from
// looking back at the origin from straight ahead), the picture's width and
// height, and a dark backing of that opacity (0: none) margin units wider on
// every side, as opengl_blit_panel draws them.
struct ovr_panel {
    double centre[3];
    double yaw, pitch;
    double width, height;
    double backing, margin;
};
// 1 when the panel goes to the headset as a layer in this frame, else 0.
int panel_ovr(int slot, const uint8_t *rgba, int width, int height, const ovr_panel *where);
// Quad layers submitted with the last frame.
int panels_submitted_ovr();
