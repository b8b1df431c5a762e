// The head-mounted display session and the per-eye rendering.
#pragma once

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

// Starts a frame (waits for the headset's turn).
void begin_render_ovr();
// Eye 0 = left, 1 = right: binds its target, sets viewport and projection (with
// the head's rotation and position) and leaves the matrix mode at model-view;
// returns the eye position in scene units.
void begin_render_ovr_eye(int eye, double *camera_x, double *camera_y, double *camera_z);
void end_render_ovr_eye(int eye);
// Submits both eyes.
void end_render_ovr();
// Draws the mirror, letterboxed, into the window's framebuffer of this size.
void render_mirror_ovr(int view_width, int view_height);

// Between frames: new eye swap chains with this many samples per pixel (1 or less:
// none) in place of the old ones. 0, or -1 (old chains kept, the cause logged).
int set_multisampling_ovr(int samples);
// The eyes' samples per pixel as asked for.
int multisampling_ovr();

// The headset's display refresh rate in frames per second; 0 without a session.
double refresh_rate_ovr();

// The current eye position becomes the origin of the view and of the hand.
void reset_observer_ovr();
// From the next frame on, head and hand movements from the origin count
// 1/world_scale (1: as tracked), and the eyes and the hand are lifted by
// view_lift metres over the origin (0: none). Kept until changed.
void set_play_space_ovr(double world_scale, double view_lift);

// Where a mirror of mirror_width x mirror_height lands in a view of this size,
// keeping its aspect: 0 with x, y, width, height filled, -1 when nothing fits.
int mirror_viewport_ovr(int view_width, int view_height, int mirror_width, int mirror_height, int *x, int *y,
                        int *width, int *height);
