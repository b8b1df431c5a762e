// Settings files of "option = value" lines: the configuration file read before the
// command line, the XDG places of such files, and the line reader the state file shares.
#pragma once

#include <cstddef>

// One "option = value" line as read: the option's long name without dashes and the
// value, both trimmed, and where the line was. Returns 0 to go on, negative to stop.
typedef int (*settings_line_fn)(const char *path, int line, const char *option, const char *value);

enum {
    SETTINGS_READ = 0,    // every line went to the callback
    SETTINGS_MISSING = 1, // the file does not exist (nothing reported)
    SETTINGS_FAILED = -1, // reported: unreadable, too large, a bad line, or the callback stopped
};

// Reads `path` (a regular file only: anything else is refused before it could be
// waited on) line by line, after a UTF-8 byte-order mark if it starts with one: blank lines and lines whose first non-blank character is
// '#' are skipped; every other line must be "option = value" (the value runs to the end
// of the line). A line of another form is reported as "<path>:<line>: ..." and, when
// `strict`, ends the reading; otherwise it is skipped. The file's text stays in memory
// until exit_settings, so values handed to the callback may be kept.
int settings_read_file(const char *path, int strict, settings_line_fn each);

// `file` in the directory of the XDG variable `xdg_variable` (used when it holds an
// absolute path) or else in $HOME/`home_fallback`, followed by "/vantor-vr/": e.g.
// ("XDG_CONFIG_HOME", ".config", "vantor-vr.conf"). 0, or -1 when neither is set
// or the path does not fit.
int settings_xdg_path(char *out, size_t size, const char *xdg_variable, const char *home_fallback,
                      const char *file);

// Before the command line: finds --config FILE and --no-config among the arguments,
// then reads the configuration file (FILE, or the default one when it exists) into the
// option list; a path option's value may start with "~/" or "$HOME/" for the home
// folder. Returns 0, or -1 after a report naming the file, the line and the option
// (the program then ends with status 2). Errors of the command line itself are left to
// parse_args.
int read_config_file(int argc, char *argv[]);

// Frees the files' text; values taken from them are gone too. Safe in any state.
void exit_settings();
