// The drawing tests' own hidden window and OpenGL context.
#include "support/gl_window.h"

#include <SDL_opengl.h>

#include <string>

int open_gl_window(gl_window *w, const char *title, int width, int height)
{
    *w = gl_window{};
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return -1;
    w->window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (w->window)
        w->context = SDL_GL_CreateContext(w->window);
    if (!w->context) {
        // Ending SDL forgets its error: it is said again once all is closed.
        std::string why = SDL_GetError();
        close_gl_window(w);
        SDL_SetError("%s", why.c_str());
        return -1;
    }
    glViewport(0, 0, width, height);
    return 0;
}

void close_gl_window(gl_window *w)
{
    if (w->context) {
        SDL_GL_MakeCurrent(w->window, nullptr);
        SDL_GL_DeleteContext(w->context);
    }
    if (w->window)
        SDL_DestroyWindow(w->window);
    if (w->window || w->context || SDL_WasInit(SDL_INIT_VIDEO))
        SDL_Quit();
    *w = gl_window{};
}
