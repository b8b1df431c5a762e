// A directory of a test's own to work in: made and entered, then left and removed with its contents.
#pragma once

#include <string>

// Makes /tmp/vantor-<name>-XXXXXX (under $TMPDIR when set) and makes it the current
// directory. 0, or -1 with nothing changed.
int enter_work_dir(const char *name);
// The current directory back to where enter_work_dir found it, and the work directory
// removed with all it holds, whatever the test left unreadable in it. 0, or -1 when
// either failed. Safe in any state.
int leave_work_dir();
// The work directory's path while entered, else "".
const std::string &work_dir();
