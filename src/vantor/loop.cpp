// The main loop (not running the guest yet).
#include "loop.h"

int quit;
int intro_skipped;

void main_loop() {}
void skip_intro() { intro_skipped = 1; }
