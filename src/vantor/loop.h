// The main loop: vertical blanks, game frames and presented frames.
#pragma once

extern int quit;            // the loop ends before its next pass
extern int intro_skipped;   // the intro is over (fast-forwarded or played)

void main_loop();
// Fast-forwards the guest through its intro.
void skip_intro();
