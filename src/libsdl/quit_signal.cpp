// Signals that end the program: a flag for the loop and a self-pipe for waits.
#include "quit_signal.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// Nothing ends the program from in here: the handler records the first signal and drops a byte
// into the pipe, and code that tests the flag or polls the read end decides when to stop. Both are
// set up together and torn down together, with the old handlers kept in between.
static volatile sig_atomic_t caught;
static int wake[2] = {-1, -1};
static int started;
static const int signals[] = {SIGTERM, SIGINT, SIGHUP};
static struct sigaction previous[3];

static void on_signal(int signal)
{
    int saved = errno;
    if (!caught)
        caught = signal;
    // The write end is non-blocking, so a full pipe cannot hang the handler.
    if (wake[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wake[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

int init_quit_signals()
{
    if (started)
        return 0;
    caught = 0;
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) < 0) {
        wake[0] = wake[1] = -1;
        return -1;
    }
    // Has to be set before SDL starts.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; i++)
        if (sigaction(signals[i], &action, &previous[i]) < 0) {
            // Entry i failed, so a failure at 2 restores 1 and 0.
            while (--i >= 0)
                sigaction(signals[i], &previous[i], nullptr);
            close(wake[0]);
            close(wake[1]);
            wake[0] = wake[1] = -1;
            return -1;
        }
    started = 1;
    return 0;
}

void exit_quit_signals()
{
    if (!started)
        return;
    // Handlers go back first, so none writes to a closed descriptor.
    for (int i = 0; i < 3; i++)
        sigaction(signals[i], &previous[i], nullptr);
    close(wake[0]);
    close(wake[1]);
    wake[0] = wake[1] = -1;
    started = 0;
    caught = 0;
}

int quit_signal() { return caught; }

int quit_signal_fd() { return wake[0]; }

int quit_signal_status(int signal) { return 128 + signal; }
