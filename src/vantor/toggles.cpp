// The settings changed in the program (CTRL toggles, the settings menu) remembered between runs in the state file, written whole or not at all.
#include "toggles.h"

#include "config.h"
#include "files.h"
#include "saves.h"
#include "settings.h"
#include "libsdl/print.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct toggle {
    char name[TOGGLE_NAME_MAX + 1];
    char value[TOGGLE_VALUE_MAX + 1];
};

toggle toggles[TOGGLES_MAX];
int count;
int started;      // toggles_load ran: changes go to the file
int write_failed; // reported once a run
char state_path[PATH_MAX];

toggle *find(const char *name)
{
    for (int i = 0; i < count; i++)
        if (!strcmp(toggles[i].name, name))
            return &toggles[i];
    return nullptr;
}

// 0, or -1 when the name or value does not fit or the table is full.
int keep(const char *name, const char *value)
{
    if (strlen(name) > TOGGLE_NAME_MAX || strlen(value) > TOGGLE_VALUE_MAX || strchr(value, '\n'))
        return -1;
    toggle *t = find(name);
    if (!t) {
        if (count == TOGGLES_MAX)
            return -1;
        t = &toggles[count++];
        snprintf(t->name, sizeof t->name, "%s", name);
    }
    snprintf(t->value, sizeof t->value, "%s", value);
    return 0;
}

int load_line(const char *path, int line, const char *option, const char *value)
{
    const char *name = strncmp(option, "--", 2) ? option : option + 2;
    int result = config_apply(name, value);
    // An option of another version of the program stays for that version. A restored
    // one is said, naming the file: it wins over the configuration file.
    if ((result == CONFIG_SET || result == CONFIG_UNKNOWN) && keep(name, value) == 0) {
        if (result == CONFIG_SET)
            _print_info("Remembered setting '%s = %s' restored from %s\n", name, value, path);
        return 0;
    }
    _print_info("%s:%d: forgetting '%s = %s'\n", path, line, option, value);
    return -1;
}

// The whole table to a file of its own beside the state file, on the disk, then
// renamed over it: a crash leaves the old file or the new one, never half of one.
int write_state()
{
    std::string text = "# vantor-vr: the settings changed in the program (CTRL toggles, the settings\n"
                       "# menu), restored at the next start. Options on the command line win over\n"
                       "# them; delete this file to forget them.\n";
    for (int i = 0; i < count; i++)
        text += std::string(toggles[i].name) + " = " + toggles[i].value + "\n";
    // The folders above the file: private to the user, as the XDG folders are.
    const char *slash = strrchr(state_path, '/');
    std::string folder(state_path, slash ? (size_t)(slash - state_path) : 0);
    if (!folder.empty() && saves_make_directories(folder.c_str(), 0700) != 0)
        return -1;
    return saves_replace_file(state_path, text.data(), text.size(), nullptr, 0) ? 0 : -1;
}

} // namespace

void toggles_load(const char *path)
{
    exit_toggles();
    if (path)
        snprintf(state_path, sizeof state_path, "%s", path);
    else if (settings_xdg_path(state_path, sizeof state_path, "XDG_STATE_HOME", ".local/state",
                               "vantor-vr.state") < 0)
        return; // no home: nothing to remember in
    // Temp files of a write that never finished (a killed program) go first.
    const char *slash = strrchr(state_path, '/');
    std::string folder = slash ? std::string(state_path, (size_t)(slash - state_path)) : ".";
    files_remove_stale_temps(folder.empty() ? "/" : folder.c_str());
    if (settings_read_file(state_path, 0, load_line) == SETTINGS_FAILED)
        _print_info("Some remembered settings of '%s' were not restored\n", state_path);
    started = 1;
}

void toggles_remember(const char *option, const char *value)
{
    if (keep(option, value) != 0) {
        _print_info("Cannot remember '%s = %s'\n", option, value);
        return;
    }
    if (!started)
        return;
    if (write_state() != 0 && !write_failed) {
        write_failed = 1;
        _print_info("Cannot write the remembered settings to '%s': %s\n", state_path, strerror(errno));
    }
}

int toggles_change(const config_option &option, const char *value)
{
    if (!option.int_value && !option.double_value)
        return CONFIG_ILLEGAL;
    int result = config_apply(option.long_name, value);
    if (result != CONFIG_SET)
        return result;
    toggles_save_changes();
    // Chosen while already in force (given on the command line, say): the choice
    // still holds at the next start.
    char text[TOGGLE_VALUE_MAX + 1];
    const char *name = option.long_name + 2;
    const char *now = option.remembered ? config_value_text(option, text, sizeof text) : nullptr;
    const char *kept = toggles_value(name);
    if (now && (!kept || strcmp(kept, now)))
        toggles_remember(name, now);
    return CONFIG_SET;
}

void toggles_save_changes() { config_remembered_changes(toggles_remember); }

const char *toggles_value(const char *option)
{
    const toggle *t = find(option);
    return t ? t->value : nullptr;
}

void exit_toggles()
{
    count = 0;
    started = 0;
    write_failed = 0;
    state_path[0] = 0;
}
