// A hidden SDL window with an OpenGL context, for tests that draw without the program's window.
#pragma once

#include <SDL.h>

struct gl_window {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
};

// Starts SDL's video, opens the window hidden with its context current and the
// viewport its size. 0, or -1 (SDL_GetError says why) after closing what it opened.
int open_gl_window(gl_window *w, const char *title, int width, int height);
// Closes the context and the window and ends SDL. Safe in any state.
void close_gl_window(gl_window *w);
