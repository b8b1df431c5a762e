// The command line: options of the option list into their variables, the usage, the controller list.
#include "args.h"

#include "config.h"
#include "libsdl/print.h"
#include "libsdl/sdl.h"

#include <cstdio>
#include <cstring>

// The usage and the version go to standard output (a pipe or a pager shows them).
// One line per usage line, as the option list writes them; a %d, %.1f
// or %s in a line shows the value in force (so options before -h show there).
static void print_usage(const char *program_name)
{
    _print_out("Usage: %s\n", program_name);
    for (const config_option &o : config_options()) {
        if (o.heading)
            _print_out("%s", o.heading);
        for (const char *line = o.usage; line && *line;) {
            const char *end = strchr(line, '\n');
            size_t length = end ? (size_t)(end - line + 1) : strlen(line);
            char format[256];
            snprintf(format, sizeof format, "%.*s", (int)length, line);
            char text[64];
            if (strstr(format, "%s")) {
                const char *shown =
                    o.usage_value ? o.usage_value(o, text, sizeof text) : config_value_text(o, text, sizeof text);
                _print_out(format, shown ? shown : "");
            } else if (o.int_value)
                _print_out(format, *o.int_value);
            else if (o.double_value)
                _print_out(format, *o.double_value);
            else
                _print_out("%s", format);
            line += length;
        }
    }
}

static void print_version()
{
    _print_out("vantor-vr %s\n", VANTOR_VERSION);
    _print_out("Copyright (c) 2026 the vantor-vr developers. MIT licence: see LICENSE, or\n"
               "/usr/share/doc/vantor-vr/copyright where the package is installed.\n");
}

int parse_args(int argc, char *argv[])
{
    const char *program_name = argc > 0 ? argv[0] : "vantor-vr";
    for (int i = 1; i < argc; i++) {
        const config_option *o = config_find_option(argv[i]);
        if (!o) {
            _print_info("Illegal option '%s', use '--help'!\n", argv[i]);
            return PARSE_ARGS_ERROR;
        }
        const char *value = nullptr;
        if (o->takes_value) {
            if (i + 1 >= argc) {
                _print_info("Missing parameter, use '--help'!\n");
                return PARSE_ARGS_ERROR;
            }
            value = argv[++i];
        }
        switch (config_set_option(*o, value)) {
        case CONFIG_SET:
            break;
        case CONFIG_SHOW_USAGE:
            print_usage(program_name);
            return PARSE_ARGS_DONE;
        case CONFIG_SHOW_VERSION:
            print_version();
            return PARSE_ARGS_DONE;
        case CONFIG_LIST_JOYSTICKS:
            sdl_list_joysticks();
            return PARSE_ARGS_DONE;
        default:
            _print_info("Illegal parameter, use '--help'!\n");
            return PARSE_ARGS_ERROR;
        }
    }
    return PARSE_ARGS_GO;
}
