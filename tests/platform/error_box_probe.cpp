// A program that reports errors in boxes, for the error box test: "signal" waits
// in one box until a signal ends it, "twice" reports one error twice.
#include "libsdl/print.h"
#include "libsdl/quit_signal.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    const char *mode = argc > 1 ? argv[1] : "";
    init_quit_signals();
    if (!strcmp(mode, "signal")) {
        print_error("probe waits for a signal\n");
        printf("returned\n");
        fflush(stdout);
        return quit_signal() ? quit_signal_status(quit_signal()) : 0;
    }
    if (!strcmp(mode, "twice")) {
        for (int i = 0; i < 2; i++) {
            print_error("probe says the same twice\n");
            printf("returned %d\n", i + 1);
            fflush(stdout);
        }
        return 0;
    }
    return 2;
}
