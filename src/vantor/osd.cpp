// The information line and the help pages (for now the messages go to the log).
#include "osd.h"

#include "app.h"
#include "libsdl/print.h"

int help_view;

void osd_info(const char *label, const char *value) { _print_info("%s %s\n", label, value); }

void toggle_help()
{
    if (help_view == 0)
        help_view = 2;
    else if (help_view == help_views)
        help_view = 0;
    else
        help_view++;
}
