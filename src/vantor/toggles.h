// The settings a player changes in the program (the CTRL toggles, the settings menu),
// remembered in the state file $XDG_STATE_HOME/vantor-vr/vantor-vr.state and restored at
// the next start.
#pragma once

struct config_option;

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

// The player changes an option in the program (the settings menu, by its row of
// config_options()): `value` is what its setter takes, as in a settings file ("on",
// "64", "half"; null for a switch). The value takes effect as the command line's
// would; then every option marked remembered that changed (this one and what its
// setter changed with it) is remembered, and this one is also when it was already
// in force (the player chose it). Options without a remembered mark change only.
// A CONFIG_* result: CONFIG_SET, or CONFIG_ILLEGAL / CONFIG_MISSING and nothing
// changed (also for a text option: its row would keep the caller's pointer).
// Not for hot paths: it writes a file.
int toggles_change(const config_option &option, const char *value);

// After code changed remembered options' variables itself (a shortcut, a
// calibration): remembers those that changed since the last time. Cheap when
// nothing changed.
void toggles_save_changes();

// The remembered value of `option`, or null.
const char *toggles_value(const char *option);

// Forgets everything and writes nothing more. Safe in any state.
void exit_toggles();
