// The information line and the help pages.
#pragma once

// 0 = no help page shown, 1 = the splash page, 2 and 3 = the help pages.
extern int help_view;

// Shows "label value" on the information line for a few seconds.
void osd_info(const char *label, const char *value);
// Next help page: off -> 2, last -> off, otherwise the next one.
void toggle_help();
