// The settings a player changes in the program (the CTRL toggles), remembered in the
// state file $XDG_STATE_HOME/vantor-vr/vantor-vr.state and restored at the next start.
#pragma once

// Maximal lengths of a remembered option's name and value, without the final zero.
enum { TOGGLE_NAME_MAX = 47, TOGGLE_VALUE_MAX = 63, TOGGLES_MAX = 32 };

// At start, after the configuration file and before the command line (which so
// overrides them): reads the state file at `path` (null: the XDG default) into the
// option list, and from then on toggles_remember writes it. A missing file is no
// error; a bad line is reported and forgotten, an option unknown to this version is
// kept as it is. Stale temp files of the state file's folder are removed first.
void toggles_load(const char *path);

// The player set `option` (the long name without dashes, as in a settings file) to
// `value` in the program: the value replaces the remembered one, and after
// toggles_load the state file is written anew (beside it, synced, then renamed over
// it, so it is always whole). A failing write is reported once a run. Any option of
// the list can be remembered this way. Not for hot paths: it writes a file.
void toggles_remember(const char *option, const char *value);

// The remembered value of `option`, or null.
const char *toggles_value(const char *option);

// Forgets everything and writes nothing more. Safe in any state.
void exit_toggles();
