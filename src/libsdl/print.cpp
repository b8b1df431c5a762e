// Information lines through SDL's log and error reports in a modal box.
#include "print.h"

#include "quit_signal.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static print_sink sink;
static int log_output_installed;

void print_set_sink(print_sink s) { sink = s; }

// Standard error may be a pipe nobody reads (a stalled log reader): a write would
// then wait for good. Each piece waits in poll beside the signal pipe instead, and
// once a signal that ends the program was caught, what cannot be written at once
// is dropped. Pieces of one page fit a pipe that poll calls writable.
static void write_stderr(const char *text, size_t size)
{
    enum { PIECE = 4096 };
    while (size > 0) {
        struct pollfd watch[2] = {{STDERR_FILENO, POLLOUT, 0}, {quit_signal_fd(), POLLIN, 0}};
        int ready = poll(watch, watch[1].fd >= 0 ? 2 : 1, quit_signal() ? 0 : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (watch[0].revents & (POLLERR | POLLNVAL)))
            return;
        if (!(watch[0].revents & (POLLOUT | POLLHUP))) {
            if (quit_signal())
                return;
            continue;
        }
        ssize_t done = write(STDERR_FILENO, text, size < (size_t)PIECE ? size : (size_t)PIECE);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        text += done;
        size -= (size_t)done;
    }
}

static void write_stderr(const char *a, const char *b)
{
    std::string line = std::string(a) + b;
    fflush(stderr); // what stdio holds goes first
    write_stderr(line.data(), line.size());
}

// SDL's log cuts the message's final line feed; its default output would add a
// priority prefix in front of our own texts.
static void log_output(void *, int, SDL_LogPriority, const char *message) { write_stderr(message, "\n"); }

void print_stderr(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    write_stderr(text, "");
}

void _print_info(const char *format, ...)
{
    if (!log_output_installed) {
        SDL_LogSetOutputFunction(log_output, nullptr);
        log_output_installed = 1;
    }
    va_list args;
    va_start(args, format);
    if (sink) {
        char text[4096];
        va_list copy;
        va_copy(copy, args);
        vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        sink(0, nullptr, text);
    }
    SDL_LogMessageV(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO, format, args);
    va_end(args);
}

void _print_out(const char *format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (sink)
        sink(0, nullptr, text);
    fputs(text, stdout);
    fflush(stdout);
}

static int display_exists()
{
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The box is shown by a fresh copy of this program, started with the title and
// text in its environment: it shares no display connection or threads with us,
// we keep watching for signals while it is up (and close it when one comes),
// and it dies with us. SDL shows the box from a process of its own, forked from
// that copy: the copy leads a process group, and the whole group goes.
static const char BOX_TITLE[] = "VANTOR_ERROR_BOX_TITLE";
static const char BOX_TEXT[] = "VANTOR_ERROR_BOX_TEXT";
static const char BOX_PARENT[] = "VANTOR_ERROR_BOX_PARENT";

static void end_box_group(int) { kill(0, SIGKILL); }

__attribute__((constructor)) static void box_process()
{
    const char *title = getenv(BOX_TITLE);
    const char *text = getenv(BOX_TEXT);
    const char *parent = getenv(BOX_PARENT);
    if (!title || !text || !parent)
        return;
    // The kernel may drop a death signal set before the exec: set it here, and
    // end at once if the program is already gone.
    struct sigaction end = {};
    end.sa_handler = end_box_group;
    sigemptyset(&end.sa_mask);
    sigaction(SIGTERM, &end, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != (pid_t)atol(parent))
        _exit(0);
    // The text is on standard error already; a box that cannot be shown says why there.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) < 0)
        dprintf(STDERR_FILENO, "The error box could not be shown: %s\n", SDL_GetError());
    _exit(0);
}

static void show_box(const char *title, const char *text)
{
    // Everything the child needs is made before the fork: between fork and exec
    // only async-signal-safe calls.
    size_t count = 0;
    while (environ[count])
        count++;
    char **env = (char **)calloc(count + 4, sizeof *env);
    char parent_var[64];
    snprintf(parent_var, sizeof parent_var, "%s=%ld", BOX_PARENT, (long)getpid());
    size_t title_size = sizeof BOX_TITLE + strlen(title) + 1;
    size_t text_size = sizeof BOX_TEXT + strlen(text) + 1;
    char *title_var = (char *)malloc(title_size);
    char *text_var = (char *)malloc(text_size);
    int done[2] = {-1, -1};
    if (!env || !title_var || !text_var || pipe2(done, O_CLOEXEC) < 0) {
        free(env);
        free(title_var);
        free(text_var);
        return;
    }
    snprintf(title_var, title_size, "%s=%s", BOX_TITLE, title);
    snprintf(text_var, text_size, "%s=%s", BOX_TEXT, text);
    size_t n = 0;
    for (size_t i = 0; i < count; i++)
        if (strncmp(environ[i], "VANTOR_ERROR_BOX_", 17) != 0)
            env[n++] = environ[i];
    env[n++] = parent_var;
    env[n++] = title_var;
    env[n++] = text_var;
    env[n] = nullptr;
    char *const argv[] = {(char *)"vantor-vr error box", nullptr};
    pid_t parent = getpid();

    pid_t child = fork();
    if (child == 0) {
        // The write end stays open in the box process until it ends.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(0);
        fcntl(done[1], F_SETFD, 0);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        execve("/proc/self/exe", argv, env);
        _exit(127);
    }
    if (child > 0)
        setpgid(child, child); // also here: the group must exist before any kill
    close(done[1]);
    free(env);
    free(title_var);
    free(text_var);
    if (child < 0) {
        close(done[0]);
        return;
    }
    struct pollfd watch[2] = {{done[0], POLLIN, 0}, {quit_signal_fd(), POLLIN, 0}};
    int closed = 0;
    while (!closed && !quit_signal()) {
        int ready = poll(watch, watch[1].fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR)
            break;
        closed = ready > 0 && watch[0].revents != 0;
    }
    if (!closed)
        kill(-child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(done[0]);
}

// Boxes already shown, by their title and text: the same error again only goes
// to standard error.
enum { SHOWN_MAX = 16 };
static uint64_t shown[SHOWN_MAX];
static int shown_count, shown_next;

static uint64_t text_hash(const char *a, const char *b)
{
    uint64_t h = 1469598103934665603ull;
    for (const char *s : {a, b}) {
        for (; *s; s++)
            h = (h ^ (unsigned char)*s) * 1099511628211ull;
        h = (h ^ 0xFF) * 1099511628211ull;
    }
    return h;
}

static int shown_before(const char *title, const char *text)
{
    uint64_t h = text_hash(title, text);
    for (int i = 0; i < shown_count; i++)
        if (shown[i] == h)
            return 1;
    shown[shown_next] = h;
    shown_next = (shown_next + 1) % SHOWN_MAX;
    if (shown_count < SHOWN_MAX)
        shown_count++;
    return 0;
}

int print_vfail(print_failure &failure, int result, const char *format, va_list args)
{
    vsnprintf(failure.text, sizeof failure.text, format, args);
    failure.result = result;
    return result;
}

int print_fail(print_failure &failure, int result, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_vfail(failure, result, format, args);
    va_end(args);
    return result;
}

void _print_error(const char *_file, int _line, const char *format, ...)
{
    char title[PRINT_TITLE_MAX + 1];
    char text[PRINT_TEXT_MAX + 1];
    snprintf(title, sizeof title, "Error in %s line %d:\n", _file, _line);
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    write_stderr(title, text);
    if (sink) {
        sink(1, title, text);
        return;
    }
    // Without a display there is nobody to close the box: do not try. A signal
    // that ends the program also ends the wait (and shows no more boxes).
    if (display_exists() && !quit_signal() && !shown_before(title, text))
        show_box(title, text);
}
