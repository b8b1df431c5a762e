// --record-sound: the sound as the game renders it, written to a file as it is made.
#pragma once

#include "stereo.h"

// Creates (or empties) path, a regular file, for raw 32-bit float stereo frames at
// 48000 Hz, left and right interleaved, and has the sound module hand it every frame
// the emulation renders. The frames are the game's own, free of what the audio device
// later makes of them (its underruns, pauses and fades). Returns 0, or -1 after
// reporting why the file cannot be written.
int sound_record_open(const char *path);
// The sound module's tap: buffers the frames and writes them out a buffer at a time.
// A write that fails is reported once and ends the recording.
void sound_record_frames(const stereo *frames, int count);
// Writes what is buffered and closes the file; safe in any state.
void sound_record_close();
