// The configuration file before the command line, and the reader of settings files.
#include "settings.h"

#include "config.h"
#include "files.h"
#include "libsdl/print.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A settings file is a few lines; anything far larger is not one.
constexpr long SETTINGS_FILE_MAX = 1 << 20;

// The text of every file read, kept while the option variables may point into it.
std::vector<std::unique_ptr<char[]>> texts;

char *trim(char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    char *end = s + strlen(s);
    while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
        *--end = 0;
    return s;
}

const char *home_directory()
{
    const char *home = getenv("HOME");
    if (home && *home)
        return home;
    const passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : nullptr;
}

// "~/..." and "$HOME/..." (also "${HOME}/...", or any of them alone) at the start of
// a path: the home folder, as a shell would have made it on the command line. The
// expanded text is kept with the files' texts. Anything else stays as written.
const char *home_expanded(const char *value)
{
    static const char *const forms[] = {"~", "${HOME}", "$HOME"};
    for (const char *form : forms) {
        size_t n = strlen(form);
        if (strncmp(value, form, n) != 0 || (value[n] != '/' && value[n] != 0))
            continue;
        const char *home = home_directory();
        if (!home)
            return value;
        std::string whole = std::string(home) + (value + n);
        std::unique_ptr<char[]> text(new char[whole.size() + 1]);
        memcpy(text.get(), whole.c_str(), whole.size() + 1);
        texts.push_back(std::move(text));
        return texts.back().get();
    }
    return value;
}

// The configuration file's lines go into the option list; its first bad line ends it.
int apply_config_line(const char *path, int line, const char *option, const char *value)
{
    const char *name = strncmp(option, "--", 2) ? option : option + 2;
    // Path options (the text ones) take the home folder's short forms.
    std::string long_name = std::string("--") + name;
    const config_option *o = config_find_option(long_name.c_str());
    if (o && o->text_value)
        value = home_expanded(value);
    if (!strcmp(name, "config") || !strcmp(name, "no-config") || !strcmp(name, "help") ||
        !strcmp(name, "version")) {
        _print_info("%s:%d: '%s' belongs on the command line, not in a configuration file\n", path, line, option);
        return -1;
    }
    switch (config_apply(option, value)) {
    case CONFIG_SET:
        return 0;
    case CONFIG_UNKNOWN:
        _print_info("%s:%d: unknown option '%s', see '--help'\n", path, line, option);
        return -1;
    default:
        // "-j list" and friends only make sense once, on the command line.
        _print_info("%s:%d: illegal value '%s' for '%s', see '--help'\n", path, line, value, option);
        return -1;
    }
}

} // namespace

int settings_read_file(const char *path, int strict, settings_line_fn each)
{
    // Only a regular file, refused before anything could wait on a FIFO or device.
    const char *why = nullptr;
    FILE *file = files_fopen_regular(path, &why);
    if (!file) {
        // A directory on the way that is a file counts as missing, like a missing one.
        if (errno == ENOENT || errno == ENOTDIR)
            return SETTINGS_MISSING;
        _print_info("Cannot read '%s': %s\n", path, why);
        return SETTINGS_FAILED;
    }
    struct stat st;
    if (fstat(fileno(file), &st) != 0) {
        _print_info("Cannot read '%s': %s\n", path, strerror(errno));
        fclose(file);
        return SETTINGS_FAILED;
    }
    if (st.st_size > SETTINGS_FILE_MAX) {
        _print_info("Cannot read '%s': it is larger than %ld bytes\n", path, SETTINGS_FILE_MAX);
        fclose(file);
        return SETTINGS_FAILED;
    }
    std::unique_ptr<char[]> text(new char[(size_t)st.st_size + 1]);
    size_t length = fread(text.get(), 1, (size_t)st.st_size, file);
    bool failed = ferror(file);
    fclose(file);
    if (failed) {
        _print_info("Cannot read '%s': %s\n", path, strerror(EIO));
        return SETTINGS_FAILED;
    }
    text[length] = 0;
    if (memchr(text.get(), 0, length)) {
        _print_info("Cannot read '%s': it is not text\n", path);
        return SETTINGS_FAILED;
    }

    int result = SETTINGS_READ;
    char *next = text.get();
    // A UTF-8 byte-order mark (as some editors write) is no part of the first line.
    if (length >= 3 && !memcmp(next, "\xEF\xBB\xBF", 3))
        next += 3;
    for (int line = 1; next; line++) {
        char *start = next;
        next = strchr(start, '\n');
        if (next)
            *next++ = 0;
        char *content = trim(start);
        if (!*content || *content == '#')
            continue;
        std::string whole = content; // for the report; the splitting below cuts it up
        char *equals = strchr(content, '=');
        if (equals)
            *equals = 0;
        char *option = equals ? trim(content) : content;
        char *value = equals ? trim(equals + 1) : nullptr;
        if (!equals || !*option || !*value) {
            _print_info("%s:%d: expected 'option = value', found '%s'\n", path, line, whole.c_str());
            result = SETTINGS_FAILED;
            if (strict)
                break;
            continue;
        }
        if (each(path, line, option, value) < 0) {
            result = SETTINGS_FAILED;
            if (strict)
                break;
        }
    }
    texts.push_back(std::move(text));
    return result;
}

int settings_xdg_path(char *out, size_t size, const char *xdg_variable, const char *home_fallback,
                      const char *file)
{
    const char *base = getenv(xdg_variable);
    int n;
    // The XDG rule: a relative path in the variable is ignored.
    if (base && base[0] == '/') {
        n = snprintf(out, size, "%s/vantor-vr/%s", base, file);
    } else {
        const char *home = home_directory();
        if (!home)
            return -1;
        n = snprintf(out, size, "%s/%s/vantor-vr/%s", home, home_fallback, file);
    }
    return n > 0 && (size_t)n < size ? 0 : -1;
}

int read_config_file(int argc, char *argv[])
{
    // Only --config and --no-config matter here; the values of other options are
    // skipped so that a file named "--no-config" stays a value. The first word that is
    // no option ends the look: parse_args reports it.
    const char *given = nullptr;
    int skip = 0;
    for (int i = 1; i < argc; i++) {
        const config_option *o = config_find_option(argv[i]);
        if (!o)
            break;
        if (!strcmp(o->long_name, "--no-config"))
            skip = 1;
        if (o->takes_value && ++i < argc && !strcmp(o->long_name, "--config"))
            given = argv[i];
    }
    if (skip)
        return 0;
    char path[PATH_MAX];
    if (!given && settings_xdg_path(path, sizeof path, "XDG_CONFIG_HOME", ".config", "vantor-vr.conf") < 0)
        return 0;
    const char *name = given ? given : path;
    switch (settings_read_file(name, 1, apply_config_line)) {
    case SETTINGS_READ:
        return 0;
    case SETTINGS_MISSING:
        if (!given)
            return 0;
        _print_info("Cannot read the configuration file '%s': %s\n", name, strerror(ENOENT));
        return -1;
    default:
        return -1;
    }
}

void exit_settings() { texts.clear(); }
