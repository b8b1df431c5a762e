// Reports: information lines on SDL's log and error reports in a message box.
#pragma once

#include <cstdarg>

// One information line on SDL's log (application category, information priority).
void _print_info(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The program's own output on standard output, for a pipe or a pager: the usage and
// the version. Handed to the sink like an information line.
void _print_out(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A line on standard error as the reports write it: never waiting on a full pipe
// once a signal that ends the program was caught.
void print_stderr(const char *format, ...) __attribute__((format(printf, 1, 2)));

// An error report naming the reporting place. Always written to standard error;
// also shown in a modal message box when a display exists, returning once the
// user has closed it. Title and text are cut to their limits, never rejected.
void _print_error(const char *_file, int _line, const char *format, ...) __attribute__((format(printf, 3, 4)));

#define print_error(...) _print_error(__FILE_NAME__, __LINE__, __VA_ARGS__)

enum { PRINT_TITLE_MAX = 122, PRINT_TEXT_MAX = 1233 };

// A failure kept for whoever asks next: its result code and its reason, formatted
// once here for every module that keeps one (the headset calls, the save states).
struct print_failure {
    int result;
    char text[256];
};
// Keeps `result` and the reason in `failure` (cut to its size); returns `result`.
int print_fail(print_failure &failure, int result, const char *format, ...) __attribute__((format(printf, 3, 4)));
int print_vfail(print_failure &failure, int result, const char *format, va_list args);

// For tests: every report is also handed to this sink (is_error 0 for info lines,
// title null for them), and the message box is never shown while a sink is set.
typedef void (*print_sink)(int is_error, const char *title, const char *text);
void print_set_sink(print_sink sink);
