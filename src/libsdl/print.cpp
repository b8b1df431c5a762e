// Information lines through SDL's log and error reports in a modal box.
#include "print.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

static print_sink sink;
static int log_output_installed;

void print_set_sink(print_sink s) { sink = s; }

// SDL's log cuts the message's final line feed; its default output would add a
// priority prefix in front of our own texts.
static void log_output(void *, int, SDL_LogPriority, const char *message)
{
    fprintf(stderr, "%s\n", message);
    fflush(stderr);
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

static int display_exists()
{
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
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

    fprintf(stderr, "%s%s", title, text);
    fflush(stderr);
    if (sink) {
        sink(1, title, text);
        return;
    }
    // Without a display there is nobody to close the box: do not try.
    if (display_exists())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}
