// The command line: options into configuration variables, the usage, the controller list.
#pragma once

enum {
    PARSE_ARGS_GO = 0,     // start the program
    PARSE_ARGS_DONE = 1,   // the usage, the version or the controller list was printed: end with status 0
    PARSE_ARGS_ERROR = -1, // an option error was reported: end with status 2
};

int parse_args(int argc, char *argv[]);
