// Ending the program by signal: SIGTERM, SIGINT and SIGHUP are caught into a flag
// and a pipe that waits can watch; the main loop ends at its next pass.
#pragma once

// Installs the handlers (SDL then keeps its own out), on the main thread. They do
// not restart interrupted calls, and a signal caught by another thread is passed on to
// the main thread, so a call blocking it returns. 0, or -1 when the pipe or a handler
// cannot be had (after undoing what was made). Safe to call again.
int init_quit_signals();
// A caught signal ends the program within this time however it is blocked: when
// the orderly end has not come by then, the process ends at once (_exit) with the
// signal's status. For the program itself, after init_quit_signals; 0, or -1.
int quit_signal_deadline(int milliseconds);
// The previous handlers back (a deadline that was not yet started off; a running
// one stays until the process ends), the pipe closed, the flag cleared. Safe in any state.
void exit_quit_signals();
// The number of the signal caught since init_quit_signals, or 0.
int quit_signal();
// Becomes readable once a signal was caught; -1 while not started.
int quit_signal_fd();
// The exit status that says the program ended by that signal: 128 + its number.
int quit_signal_status(int signal);
