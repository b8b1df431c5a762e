// SDL window, events, game controller, audio device and millisecond clock.
#include "sdl.h"

#include "print.h"

#include <SDL.h>

#include <cstdio>

uint32_t ticks_sdl() { return SDL_GetTicks(); }

void sdl_list_joysticks()
{
    if (SDL_Init(SDL_INIT_JOYSTICK) < 0) {
        print_error("Failed to init SDL\n");
        return;
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        const char *name = SDL_JoystickNameForIndex(i);
        printf("#%d: %s\n", i, name ? name : "");
    }
    fflush(stdout);
    SDL_Quit();
}
