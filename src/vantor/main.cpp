// vantor-vr: options, start-up, the main loop, shutdown.
#include "app.h"
#include "args.h"
#include "config.h"
#include "loop.h"
#include "savestate.h"
#include "replay.h"
#include "settings.h"
#include "toggles.h"
#include "libovr/ovr.h"
#include "libsdl/print.h"
#include "libsdl/quit_signal.h"

#include <csignal>
#include <cstring>

static int run(int argc, char *argv[])
{
    // Settings in the order they override each other: the start values, the
    // configuration file, the toggles remembered from the last run, the command line.
    reset_config();
    if (read_config_file(argc, argv) < 0)
        return 2;
    toggles_load(nullptr);
    switch (parse_args(argc, argv)) {
    case PARSE_ARGS_DONE:
        return 0;
    case PARSE_ARGS_ERROR:
        return 2;
    }
    // What the player changes from here on is what the remembered settings keep.
    config_mark_remembered();
    if (quit_signal())
        return 0; // asked to end before anything started
    int status = 0;
    if (config_replay_check_file)
        status = startup_headless(config_replay_check_file) < 0 ? 1 : replay_check_run();
    else if (startup(argv[0]) < 0)
        status = 1;
    else {
        status = main_loop(); // step: the main loop
        if (status == 0 && headset_gone_ovr())
            status = 3; // the headset went away and cannot come back
        if (config_resume)
            savestate_save_resume(); // where the next run with --resume goes on
    }
    shutdown();
    return status;
}

int main(int argc, char *argv[])
{
    // SIGTERM, SIGINT and SIGHUP end the program from its first line on: at the next
    // loop pass, in any wait (an error box, a blocked write), with 128 + the signal's
    // number as its status; whatever still holds the program after 900 ms (a library
    // that waits again) is cut short with the same status.
    if (init_quit_signals() == 0)
        quit_signal_deadline(900);
    // A connection whose other end is gone (the X server's at a log-out, a closed
    // log pipe) makes a write fail, not the program die by SIGPIPE: Xlib then ends it
    // through its own error path with status 1 and says which display went away.
    signal(SIGPIPE, SIG_IGN);
    int status = run(argc, argv);
    if (int signal = quit_signal()) {
        _print_info("Ended by signal %d (%s)\n", signal, strsignal(signal));
        status = quit_signal_status(signal);
    }
    exit_toggles();
    exit_settings();
    exit_quit_signals();
    return status;
}
