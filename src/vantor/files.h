// Files the program reads and writes whole: readers that refuse what is not a regular
// file before they could wait on it, and the one temp-file scheme of whole-or-nothing
// writes with its clean-up at start.
#pragma once

#include <cstddef>
#include <cstdio>

// The reason shown when a FIFO, directory, socket or device stands where a file is read.
extern const char FILES_NOT_REGULAR[]; // "not a regular file"

// Opens path for reading when it is a regular file (a link to one counts), without ever
// waiting: the open is non-blocking and the file's type is checked on the open
// descriptor before anything is read (a FIFO without a writer, a device or a socket would
// hold the program in open or read for good). Returns the descriptor (blocking again,
// close-on-exec), or -1 with errno set (EINVAL when it is not a regular file) and, when
// why is given, *why the reason as a message shows it: FILES_NOT_REGULAR or the system's.
int files_open_regular(const char *path, const char **why);
// The same as a stdio stream for reading ("rb"); null with errno and *why set.
FILE *files_fopen_regular(const char *path, const char **why);

// Whole-or-nothing writes of a file "<name>" go to "<name>.XXXXXX.tmp" beside it first
// (six random letters or digits, made with O_EXCL), which its writer holds locked with
// flock from creation until it is renamed over "<name>" or removed. Writes the template
// for name into out; false when it does not fit.
bool files_temp_template(char *out, size_t size, const char *name);
// Makes the temp file of a template (replacing its X's) and locks it. The descriptor
// (close-on-exec), or -1 with errno set.
int files_make_temp(char *templ);

// Whether a directory entry's name is a temp file of the scheme for one of the files
// the program writes whole: "<n>.v2save", "<n>.v2state" (n a decimal number, maybe
// negative) and the fixed names of a table in files.cpp ("vantor-vr.state",
// "resume.v2state"). Also
// the "<name>.<pid>.tmp" names of older versions.
bool files_is_stale_temp_name(const char *entry);
// The start-up clean-up of one folder the program writes to: every regular file whose
// name is such a temp and that no writer holds locked (a program that was killed, a
// power cut) is removed and logged ("Removed '<entry>' in '<dir>', left by a write that
// did not finish"). Links are never followed. Returns how many were removed.
int files_remove_stale_temps(const char *dir);
