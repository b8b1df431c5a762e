// Translation of SDL key symbols into the host-neutral key codes.
#include "sdl_keycode.h"

#include <SDL_keycode.h>

namespace {

// Turns an SDL key symbol into the program's own key code, by offset within three consecutive runs
// and by a table of symbol pairs for the rest. The lookup keeps no state, and a symbol found in
// neither way gives KEYCODE_UNDEFINED.
struct sdl_key {
    SDL_Keycode sym;
    enum keycode key;
};

// Letters, digits and F1..F10 run in order and are computed; these are the rest.
// clang-format off
const sdl_key sdl_keys[] = {
    {SDLK_KP_1, KEYCODE_KP_1}, {SDLK_KP_2, KEYCODE_KP_2}, {SDLK_KP_3, KEYCODE_KP_3},
    {SDLK_KP_4, KEYCODE_KP_4}, {SDLK_KP_5, KEYCODE_KP_5}, {SDLK_KP_6, KEYCODE_KP_6},
    {SDLK_KP_7, KEYCODE_KP_7}, {SDLK_KP_8, KEYCODE_KP_8}, {SDLK_KP_9, KEYCODE_KP_9},
    {SDLK_KP_0, KEYCODE_KP_0},
    {SDLK_KP_DIVIDE, KEYCODE_KP_DIVIDE}, {SDLK_KP_MULTIPLY, KEYCODE_KP_MULTIPLY},
    {SDLK_KP_MINUS, KEYCODE_KP_MINUS}, {SDLK_KP_PLUS, KEYCODE_KP_PLUS},
    {SDLK_KP_ENTER, KEYCODE_KP_ENTER}, {SDLK_KP_PERIOD, KEYCODE_KP_PERIOD},
    {SDLK_LCTRL, KEYCODE_LCTRL}, {SDLK_RCTRL, KEYCODE_RCTRL},
    {SDLK_LSHIFT, KEYCODE_LSHIFT}, {SDLK_RSHIFT, KEYCODE_RSHIFT},
    {SDLK_LALT, KEYCODE_LALT}, {SDLK_RALT, KEYCODE_RALT},
    {SDLK_LEFT, KEYCODE_LEFT}, {SDLK_RIGHT, KEYCODE_RIGHT},
    {SDLK_UP, KEYCODE_UP}, {SDLK_DOWN, KEYCODE_DOWN},
    {SDLK_PAUSE, KEYCODE_PAUSE}, {SDLK_END, KEYCODE_END},
    {SDLK_INSERT, KEYCODE_INSERT}, {SDLK_DELETE, KEYCODE_DELETE},
    {SDLK_SPACE, KEYCODE_SPACE}, {SDLK_BACKSPACE, KEYCODE_BACKSPACE},
    {SDLK_TAB, KEYCODE_TAB}, {SDLK_RETURN, KEYCODE_RETURN}, {SDLK_ESCAPE, KEYCODE_ESCAPE},
    {SDLK_COMMA, KEYCODE_COMMA}, {SDLK_PERIOD, KEYCODE_PERIOD},
};
// clang-format on

} // namespace

enum keycode sdl2keycode(int32_t sym)
{
    // Relies on both enums numbering the letters consecutively: SDLK_c is 99 and SDLK_a 97, so it
    // gives KEYCODE_a + 2.
    if (sym >= SDLK_a && sym <= SDLK_z)
        return (enum keycode)(KEYCODE_a + (sym - SDLK_a));
    // Top-row digits only; the keypad digits are separate SDL symbols and come from the table.
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return (enum keycode)(KEYCODE_0 + (sym - SDLK_0));
    // F11 and above fall through and, having no table entry, end as undefined.
    if (sym >= SDLK_F1 && sym <= SDLK_F10)
        return (enum keycode)(KEYCODE_F1 + (sym - SDLK_F1));
    // A linear scan where the first match wins, so the table's order matters only if a symbol is
    // listed twice.
    for (const sdl_key &k : sdl_keys)
        if (k.sym == sym)
            return k.key;
    return KEYCODE_UNDEFINED;
}
