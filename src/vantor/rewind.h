// Rewind: states of the machine every few vertical blanks in a bounded ring, and time
// run backwards through them while CTRL+BACKSPACE or the left controller's squeeze is held.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    REWIND_EVERY = 5,    // vertical blanks between two snapshots (0.1 s)
    REWIND_KEYBOARD = 1, // what holds the rewind: CTRL+BACKSPACE
    REWIND_SQUEEZE = 2,  // the left controller's squeeze
    REWIND_STEP_MS = 50, // host time per snapshot stepped back: twice as fast as play
};

// Keeps `seconds` of emulated time (0: rewind off) in at most `megabytes`. The ring's
// memory is taken here, once. 0, or -1 after saying why (nothing kept).
int init_rewind(double seconds, double megabytes);
// Frees the ring; safe in any state.
void exit_rewind();

// A source of the hold pressed (1) or released (0); the last release goes on from the
// state reached, as a loaded state does.
void rewind_hold(int source, int held);
// The loop, once a pass after the player's input: reads the controller's squeeze and,
// while held, steps back by the host's clock (milliseconds). 1 while rewinding: the loop
// then runs no game frame and no vertical blank, and the sound is muted.
int rewind_pass_begin(uint32_t now_ms);
// The loop, at the end of a pass that was not rewinding: a snapshot when its time came.
void rewind_pass_end();
// Every vertical blank the loop runs.
void rewind_note_vertical_blank();

// What is kept: snapshots, the bytes of the packed differences they need (the newest is
// also kept whole, beside the ring), the emulated seconds they span; and how far
// back the rewind now stands (seconds, 0 when not rewinding).
int rewind_snapshots();
size_t rewind_bytes();
double rewind_seconds_kept();
double rewind_offset();
// A snapshot now (tests, benchmarks); while rewinding, one step back (0, or -1 with
// nothing older).
void rewind_snapshot();
int rewind_step_back();
