// Signals that end the program: a flag for the loop and a self-pipe for waits.
#include "quit_signal.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

static volatile sig_atomic_t caught;
static int wake[2] = {-1, -1};
static int started;
static const int signals[] = {SIGTERM, SIGINT, SIGHUP};
static struct sigaction previous[3];
static pid_t main_thread;
static int deadline_ms;
static struct sigaction previous_alarm;

// The deadline passed and the program still runs: something waits where no signal
// reaches (a library that goes back to its wait). It ends here, with the same status.
static volatile sig_atomic_t deadline_status;
static void on_deadline(int) { _exit(deadline_status); }

static void on_signal(int signal)
{
    int saved = errno;
    if (!caught) {
        caught = signal;
        if (deadline_ms > 0) {
            deadline_status = 128 + signal;
            struct itimerval end = {};
            end.it_value.tv_sec = deadline_ms / 1000;
            end.it_value.tv_usec = deadline_ms % 1000 * 1000;
            setitimer(ITIMER_REAL, &end, nullptr);
        }
    }
    if (wake[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wake[1], &byte, 1);
        (void)ignored;
    }
    // Caught by another thread (SDL's audio thread, a driver's): the main thread gets
    // it too, so that a call it is blocked in returns with EINTR.
    pid_t self = (pid_t)syscall(SYS_gettid);
    if (self != main_thread && main_thread > 0)
        syscall(SYS_tgkill, getpid(), main_thread, signal);
    errno = saved;
}

int init_quit_signals()
{
    if (started)
        return 0;
    caught = 0;
    main_thread = (pid_t)syscall(SYS_gettid);
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) < 0) {
        wake[0] = wake[1] = -1;
        return -1;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call (a write to a full pipe, a wait) returns with
    // EINTR instead of going back to wait, and its caller sees the flag.
    action.sa_flags = 0;
    for (int i = 0; i < 3; i++)
        if (sigaction(signals[i], &action, &previous[i]) < 0) {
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

int quit_signal_deadline(int milliseconds)
{
    if (!started || milliseconds <= 0)
        return -1;
    struct sigaction action = {};
    action.sa_handler = on_deadline;
    sigemptyset(&action.sa_mask);
    if (deadline_ms == 0 && sigaction(SIGALRM, &action, &previous_alarm) < 0)
        return -1;
    deadline_ms = milliseconds;
    return 0;
}

void exit_quit_signals()
{
    if (!started)
        return;
    // A deadline that runs stays: what comes after (static destructors, the
    // sanitizer's leak report on a full pipe) is no less bound by it.
    if (deadline_ms > 0 && !deadline_status) {
        sigaction(SIGALRM, &previous_alarm, nullptr);
        deadline_ms = 0;
    }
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
