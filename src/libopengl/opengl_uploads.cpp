// Which shared textures the current frame's eyes have uploaded already.
#include "opengl_uploads.h"

namespace {

struct upload {
    const void *pixels;
    int variant;
    int done;
};

int in_eyes;
upload uploads[UPLOAD_SLOTS];

} // namespace

void opengl_eyes_begin()
{
    in_eyes = 1;
    for (upload &u : uploads)
        u.done = 0;
}

void opengl_eyes_end() { in_eyes = 0; }

int opengl_upload_due(int slot, const void *pixels, int variant)
{
    if (slot < 0 || slot >= UPLOAD_SLOTS)
        return 1;
    upload &u = uploads[slot];
    // Outside the eyes' span in_eyes is 0, so this never matches and the upload goes ahead.
    if (in_eyes && u.done && u.pixels == pixels && u.variant == variant)
        return 0;
    // Keeping in_eyes as done means an upload noted outside a frame cannot spare a later one.
    u = {pixels, variant, in_eyes};
    return 1;
}
