// Scene drawing of one render item (not drawn yet: the capture and the blend run,
// the picture comes from the emulated display).
#include "render.h"

void render_one_item(render_item *, int) {}
