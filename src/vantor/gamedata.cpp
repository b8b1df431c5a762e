// Reads and checks the game's data files supplied by the user; the demo's otherwise.
#include "gamedata.h"

#include "files.h"
#include "vantor2.h"

#include "demo_assets.h"
#include "libsdl/print.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// The file must be a regular one (a pipe or device could block start-up forever,
// so it is refused before anything waits on it) of exactly the size given.
int read_exact(const char *what, const char *file, size_t size, std::vector<uint8_t> &out)
{
    const char *why = nullptr;
    FILE *f = files_fopen_regular(file, &why);
    if (!f) {
        // The reason is compared by address, which works because files_open_regular stores a
        // pointer to this very array.
        if (why == FILES_NOT_REGULAR)
            print_error("The %s '%s' is not a regular file\n", what, file);
        else
            print_error("Cannot open %s '%s': %s\n", what, file, why);
        return -1;
    }
    struct stat st;
    // Checking the size first also refuses a file that is too long, which the fread below would
    // not notice.
    if (fstat(fileno(f), &st) != 0 || (unsigned long long)st.st_size != size) {
        print_error("The %s '%s' has %lld bytes; expected %zu bytes\n", what, file, (long long)st.st_size, size);
        fclose(f);
        return -1;
    }
    out.resize(size);
    size_t got = fread(out.data(), 1, size, f);
    // ferror needs the open stream, so the outcome is taken before fclose.
    int failed = got != size || ferror(f);
    fclose(f);
    if (failed) {
        print_error("Cannot read %s '%s': only %zu of %zu bytes read\n", what, file, got, size);
        return -1;
    }
    return 0;
}

// One byte per pixel, an index into the palette of red, green and blue bytes; rows follow each
// other without padding.
struct splash {
    uint8_t pixels[VANTOR_SPLASH_WIDTH * VANTOR_SPLASH_HEIGHT];
    uint8_t palette[VANTOR_SPLASH_COLOURS * 3];
};

// A picture whose few colours lie anywhere in a larger palette is renumbered 0..15
// in the order of its palette.
int convert_splash(const char *file, SDL_Surface *s, splash &out)
{
    // The arrays of splash have a fixed size and the last loop writes w * h bytes, so any other
    // size must stop here.
    if (s->w != VANTOR_SPLASH_WIDTH || s->h != VANTOR_SPLASH_HEIGHT) {
        print_error("The splash picture '%s' is %d x %d pixels; expected %d x %d\n", file, s->w, s->h,
                    VANTOR_SPLASH_WIDTH, VANTOR_SPLASH_HEIGHT);
        return -1;
    }
    const SDL_Palette *palette = s->format->palette;
    // The loops below read one byte per pixel as a colour index, which holds only for this format.
    if (!palette || s->format->BytesPerPixel != 1) {
        print_error("The splash picture '%s' is not an indexed-colour BMP (4 or 8 bits per "
                    "pixel); it has %d bits per pixel\n",
                    file, s->format->BitsPerPixel);
        return -1;
    }
    // Marks the indices that occur in the picture. Source rows are pitch bytes apart, which may be
    // more than the width.
    int used[256] = {};
    const uint8_t *rows = (const uint8_t *)s->pixels;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            used[rows[y * s->pitch + x]] = 1;
    int colours = 0;
    int number[256];
    // Used indices are numbered upwards: a picture using 3, 7 and 200 gets 0, 1 and 2 for them,
    // and the others get -1.
    for (int i = 0; i < 256; i++)
        number[i] = used[i] ? colours++ : -1;
    // Only colours that occur count, so a BMP with a 256-entry palette passes if its pixels use
    // few enough. This check also keeps the palette writes below within bounds.
    if (colours > VANTOR_SPLASH_COLOURS) {
        print_error("The splash picture '%s' uses %d colours; at most %d are possible\n", file, colours,
                    VANTOR_SPLASH_COLOURS);
        return -1;
    }
    // Palette entries beyond the colours used stay black.
    memset(out.palette, 0, sizeof out.palette);
    for (int i = 0; i < 256; i++) {
        if (number[i] < 0)
            continue;
        // A pixel may carry an index past the end of the file's palette; it becomes black instead
        // of reading beyond the colours.
        SDL_Color c = i < palette->ncolors ? palette->colors[i] : SDL_Color{0, 0, 0, 255};
        out.palette[3 * number[i] + 0] = c.r;
        out.palette[3 * number[i] + 1] = c.g;
        out.palette[3 * number[i] + 2] = c.b;
    }
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            out.pixels[y * s->w + x] = (uint8_t)number[rows[y * s->pitch + x]];
    return 0;
}

// Checks the header's size, lets SDL decode the file, then has convert_splash fill out, which is
// complete only when the result is 0.
int read_splash(const char *file, splash &out)
{
    const char *why = nullptr;
    FILE *f = files_fopen_regular(file, &why);
    if (!f) {
        if (why == FILES_NOT_REGULAR)
            print_error("The splash picture '%s' is not a regular file\n", file);
        else
            print_error("Cannot open splash picture '%s': %s\n", file, why);
        return -1;
    }
    // The BMP reader allocates the picture the header claims before it reads the
    // pixels: a few bytes could ask for terabytes. The size is checked first.
    {
        // 26 bytes reach just past the height: a file header of 14 bytes, then the info header
        // with its own size at 14, the width at 18 and a 32-bit height at 22.
        uint8_t h[26] = {};
        size_t got = fread(h, 1, sizeof h, f);
        // Reads a little-endian number from its highest byte down: the bytes 0x40 0x01 give
        // 0x0140, which is 320.
        auto le = [&](int at, int bytes) {
            uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; i--)
                v = v << 8 | h[at + i];
            return v;
        };
        // Both stay 0 for a file without the BM signature; the size test then lets it through and
        // SDL's reader reports it.
        long width = 0, height = 0;
        if (got == sizeof h && h[0] == 'B' && h[1] == 'M') {
            uint32_t info = le(14, 4);
            // The 12-byte info header holds 16-bit sizes, those of 40 bytes or more 32-bit ones.
            // The signed casts keep a negative height negative, so -200 is turned into 200 below.
            if (info == 12) {
                width = (int16_t)le(18, 2);
                height = (int16_t)le(20, 2);
            } else if (info >= 40) {
                width = (int32_t)le(18, 4);
                height = (int32_t)le(22, 4);
            }
        }
        if (width < 0)
            width = -width;
        if (height < 0)
            height = -height; // top-down rows
        if ((width || height) && (width != VANTOR_SPLASH_WIDTH || height != VANTOR_SPLASH_HEIGHT)) {
            print_error("The splash picture '%s' is %ld x %ld pixels; expected %d x %d\n", file, width, height,
                        VANTOR_SPLASH_WIDTH, VANTOR_SPLASH_HEIGHT);
            fclose(f);
            return -1;
        }
    }
    // The header check moved the position, and SDL must read from the first byte.
    rewind(f);
    // SDL_TRUE hands the stream over to rw. Only if this call fails is f still ours to close;
    // afterwards the 1 given to SDL_LoadBMP_RW closes both, even when loading fails.
    SDL_RWops *rw = SDL_RWFromFP(f, SDL_TRUE);
    if (!rw) {
        fclose(f);
        print_error("Cannot read splash picture '%s': %s\n", file, SDL_GetError());
        return -1;
    }
    SDL_Surface *s = SDL_LoadBMP_RW(rw, 1);
    if (!s) {
        print_error("Cannot read splash picture '%s' as a BMP: %s\n", file, SDL_GetError());
        return -1;
    }
    // Stays negative when the lock fails, so both paths can share the freeing of the surface.
    int result = -1;
    if (SDL_LockSurface(s) == 0) {
        result = convert_splash(file, s, out);
        SDL_UnlockSurface(s);
    } else {
        print_error("Cannot read splash picture '%s': %s\n", file, SDL_GetError());
    }
    SDL_FreeSurface(s);
    return result;
}

} // namespace

int load_game_data(const char *image_file, const char *mission_disk_1_file, const char *mission_disk_2_file,
                   const char *splash_file)
{
    std::vector<uint8_t> image, disk_1, disk_2;
    splash picture;
    if (image_file && read_exact("game image", image_file, (size_t)vantor2_hex_size, image) < 0)
        return -1;
    // The expected size is that of the adapter's own array, so the check follows a change there.
    if (mission_disk_1_file &&
        read_exact("mission disk 1", mission_disk_1_file, sizeof vantor2_mission_disk_1, disk_1) < 0)
        return -1;
    if (mission_disk_2_file &&
        read_exact("mission disk 2", mission_disk_2_file, sizeof vantor2_mission_disk_2, disk_2) < 0)
        return -1;
    if (splash_file && read_splash(splash_file, picture) < 0)
        return -1;

    // The demo's mission disks hold saves of the demo, useless to another image.
    vantor2_set_hex(image_file ? image.data() : demo_image);
    // The user's disk comes first, then none with a user's image, then the demo's. With an image
    // and only disk 1 given, disk 2 is set to null.
    vantor2_set_mission_disk(1, mission_disk_1_file ? disk_1.data() : image_file ? nullptr : demo_mission_disk_1);
    vantor2_set_mission_disk(2, mission_disk_2_file ? disk_2.data() : image_file ? nullptr : demo_mission_disk_2);
    // The splash does not depend on the image: a user's image without a splash file gets the
    // demo's picture.
    if (splash_file)
        vantor2_set_splash(picture.pixels, picture.palette);
    else
        vantor2_set_splash(demo_splash_pixels, demo_splash_palette);
    return 0;
}
