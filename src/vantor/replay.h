// Input recordings: a start state, every input the guest receives and the order in which
// the loop ran game frames and vertical blanks, with hashes of the machine; played back
// in that order (not the host's clock), or checked headless against the hashes.
#pragma once

#include "keycodes.h"

#include <cstddef>
#include <cstdint>

enum {
    REPLAY_FORMAT_VERSION = 1,
    REPLAY_HASH_EVERY = 25, // vertical blanks between two hashes of the machine
};

// --- recording ---
// Opens the file for a recording (made or emptied); the start state is written when the
// loop begins (replay_loop_began). 0, or -1 after saying why.
int replay_record_open(const char *path);
// Writes what is still buffered and the end record, and closes the file; safe in any state.
void replay_record_close();
int replay_recording();

// --- playing back ---
// Reads the whole file and checks every record before anything is taken, then takes its
// start state. 0, or -1 after saying why ("recording '<file>' refused: <reason>").
int replay_open(const char *path);
// The same for a recording's bytes; name is the file for the messages.
int replay_open_bytes(const uint8_t *data, size_t size, const char *name);
// A recording is being played back: the player's input does not reach the guest.
int replay_playing();
// Runs the recorded steps that are due by the clock (milliseconds); at the recording's
// end, control goes to the player.
void replay_advance(uint32_t now_ms);
// The player takes over: the replay ends here with a message naming why.
void replay_stop(const char *why);
// --replay-check: replays the file as fast as it can after replay_open. 0 when every
// stored hash matched, 1 (after naming the first vertical blank that differs) otherwise.
int replay_check_run();

// --- the loop's and the input paths' notes ---
// The loop begins: the start state of a recording is taken now.
void replay_loop_began();
void replay_note_game_frame();
void replay_note_vertical_blank();  // after the blank ran, before its sound
void replay_note_sound(int frames); // frames of sound emulated (a blank's or ahead)
void replay_note_skip_intro();
// The whole machine was replaced (a state loaded, a rewind): recorded as a new state.
void replay_note_state();
// A host shortcut (CTRL+key other than quit) ends a replay.
void replay_host_key(enum keycode key);

// The guest's inputs: recorded while recording, dropped while playing back, passed on
// to the keyboard, joystick and game adapter.
void replay_input_key(enum keycode key, int down);
void replay_input_joystick(int left, int right, int up, int down, int fire);
void replay_input_reset_joystick();
void replay_input_move(int override, const int32_t *east, const int32_t *north, int yaw, int pitch);
void replay_input_orientation(double yaw);

// A hash of the machine as the guest sees it: guest RAM (low word's CRC) and the chips
// and the CPU (high word's), as stored in the recordings.
uint64_t replay_machine_hash();

// Everything back to its start; safe in any state.
void exit_replay();
