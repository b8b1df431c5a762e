// vantor-vr: options, start-up, the main loop, shutdown.
#include "app.h"
#include "args.h"
#include "config.h"
#include "loop.h"

int main(int argc, char *argv[])
{
    config_reset();
    switch (parse_args(argc, argv)) {
    case PARSE_ARGS_DONE:
        return 0;
    case PARSE_ARGS_ERROR:
        return 2;
    }
    int status = 0;
    if (startup(argv[0]) < 0)
        status = 1;
    else
        main_loop(); // step: the main loop
    shutdown();
    return status;
}
