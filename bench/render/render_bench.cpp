// Prints, per scene, the host time of render_all_items for one eye with its item
// and primitive counts, and the time of a whole presented frame (both eyes, the
// panel, the mirror, the swap) at the simulated headset's resolution, with the
// C++ allocations made while presenting: the demo guest's five scenes as our core
// captures them, and a few hand-built scenes of more items.
#include "demo_tour.h"
#include "guest_map.h"
#include "libcpu/execute.h"
#include "libopengl/opengl.h"
#include "libopengl/opengl_render.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "libsdl/sdl.h"
#include "vantor/render.h"
#include "vantor/vantor.h"
#include "support/bare_guest.h"
#include "support/colour.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "support/timing.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

// Every C++ allocation of the process is counted (the presented frame must make none).
static std::atomic<long> allocations;

// Counts the request before trying it. A size of 0 is raised to 1 because malloc(0) may return
// null, which would be taken for running out of memory.
void *operator new(std::size_t size)
{
    allocations++;
    if (void *p = malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void *operator new[](std::size_t size) { return operator new(size); }
// The deletes call free to match the malloc above and leave the counter alone, so the count is of
// allocations made, not of blocks still held.
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, std::size_t) noexcept { free(p); }
void operator delete[](void *p, std::size_t) noexcept { free(p); }

namespace {

void sky(unsigned c)
{
    render_item_color &s = render_item_add(RENDER_ITEM_SKY)->u.sky;
    amiga(&s.red, &s.green, &s.blue, c);
}

render_item_vertices &table(render_item_type type) { return render_item_add(type)->u.vertices; }

// Vertices are given as references, four times the slot number in a table: slot 60 is 240. The
// second table's references start at 256, which callers reach through `add`. Appending counts up
// from the new item's own vertex count.
void polygon(render_item_type type, unsigned c, std::initializer_list<int> vertices, int add = 0)
{
    render_item_polygon &p = render_item_add(type)->u.polygon;
    amiga(&p.red, &p.green, &p.blue, c);
    for (int v : vertices)
        p.vertex[p.vertices++] = v + add;
}

// The ends a and b are references of the same kind as in polygon, but with any table offset
// already added by the caller.
void line(render_item_type type, unsigned c, int a, int b)
{
    render_item_line &l = render_item_add(type)->u.line;
    amiga(&l.red, &l.green, &l.blue, c);
    l.vertex[0] = a;
    l.vertex[1] = b;
}

// A box of 8 corners from slot `first` of a table, its 5 visible faces.
void box_corners(render_item_vertices &v, int first, double x, double z, double w, double h)
{
    // The bits of i choose the corner: bit 0 the side in x, bit 1 the side in z, bit 2 the top.
    // Corner 5 is thus (x + w, h, z - w). As w is added and subtracted, it is half the box's
    // width.
    for (int i = 0; i < 8; i++) {
        v.x[first + i] = x + ((i & 1) ? w : -w);
        v.y[first + i] = (i & 4) ? h : 0;
        v.z[first + i] = z + ((i & 2) ? w : -w);
    }
}

// Expects the corner order of box_corners, so b + 16 to b + 28 are the four top corners. For the
// house at slot 16 with add 256, b is 64 and the top starts at reference 336. The bottom is left
// out. Adding 0x111 brightens the front and right faces by one step per colour digit, so no digit
// of c may be F.
void box_faces(render_item_type type, int first, int add, unsigned c)
{
    int b = first * 4;
    polygon(type, c, {b + 16, b + 20, b + 28, b + 24}, add);        // top
    polygon(type, c + 0x111, {b + 0, b + 16, b + 20, b + 4}, add);  // front
    polygon(type, c + 0x111, {b + 4, b + 20, b + 28, b + 12}, add); // right
    polygon(type, c, {b + 12, b + 28, b + 24, b + 8}, add);         // back
    polygon(type, c, {b + 8, b + 24, b + 16, b + 0}, add);          // left
}

// A town: sky, ground, roads into the distance, houses, moving vehicles, beacons,
// the sights and one explosion.
void city_scene(int frame)
{
    // Position and yaw depend on the frame number, so two successive captures differ and drawing
    // between them has movement to interpolate.
    motion_new.position_east = 1000 + 40 * frame;
    motion_new.position_height = 300;
    motion_new.orientation_yaw = 0.2 + 0.01 * frame;
    motion_new.orientation_pitch = 0.05;
    sky(0x48C);
    render_item_color &g = render_item_add(RENDER_ITEM_GROUND)->u.ground;
    amiga(&g.red, &g.green, &g.blue, 0x262);
    render_item_vertices &roads = table(RENDER_ITEM_VERTICES_0);
    // Six columns 800 apart by five rows 1500 apart: x runs from -1000 to 3000 and z from 500 to
    // 6500, in slots 0 to 29.
    for (int i = 0; i < 30; i++) {
        roads.x[i] = 1000 + (i % 6) * 800 - 2000;
        roads.y[i] = 0;
        roads.z[i] = 500 + (i / 6) * 1500;
    }
    // A single far point, reference 240, that every road polygon below uses as its third vertex.
    roads.x[60] = 1000, roads.y[60] = 0, roads.z[60] = 200000;
    // Stops at 24 because slot i + 6 is the point one row further on, and the last row ends at
    // slot 29.
    for (int i = 0; i < 24; i++)
        polygon(RENDER_ITEM_ROAD_POLYGON, 0x444, {4 * i, 4 * (i + 1), 240, 4 * (i + 6)});
    for (int i = 0; i < 20; i++)
        line(RENDER_ITEM_ROAD_LINE, 0xFFF, 4 * i, 4 * (i + 6));
    // Eight houses of eight corners fill slots 0 to 63 of this table, so their references run from
    // 256 to 508.
    render_item_vertices &houses = table(RENDER_ITEM_VERTICES_1);
    for (int i = 0; i < 8; i++)
        box_corners(houses, 8 * i, -3000 + 900 * i, 4000 + 700 * (i % 3), 200, 400 + 50 * i);
    for (int i = 0; i < 8; i++) {
        box_faces(RENDER_ITEM_BUILDING_EXTERIOR_POLYGON, 8 * i, 256, 0x844);
        line(RENDER_ITEM_BUILDING_EXTERIOR_LINE, 0x000, 256 + 32 * i, 256 + 32 * i + 16);
    }
    // Each vehicle brings a table of its own and reuses references 0 to 28 in it, so its faces and
    // edges are added straight after that table. The id stays the same from frame to frame while
    // east grows by 30: vehicle 2 is at 1200 in frame 0 and at 1230 in frame 1.
    for (int k = 0; k < 10; k++) {
        render_item_info &info = render_item_add(RENDER_ITEM_OBJECT_INFO)->u.info;
        info.moving = 1;
        info.id = k;
        info.east = 600 * k + 30 * frame;
        info.height = 0;
        info.north = 3000;
        render_item_vertices &v = table(RENDER_ITEM_VERTICES_0);
        box_corners(v, 0, info.east, info.north, 60, 80);
        box_faces(RENDER_ITEM_OBJECT_POLYGON, 0, 0, 0xA80);
        // The four upright edges, each from a bottom corner to the top corner 16 references
        // higher.
        for (int e = 0; e < 4; e++)
            line(RENDER_ITEM_OBJECT_LINE, 0x000, 4 * e, 4 * e + 16);
    }
    render_item_vertices &beacon = table(RENDER_ITEM_VERTICES_0);
    beacon.x[0] = 1500, beacon.y[0] = 800, beacon.z[0] = 6000;
    render_item_point &p = render_item_add(RENDER_ITEM_BEACON_POINT)->u.point;
    amiga(&p.red, &p.green, &p.blue, 0xF00);
    render_item_explosion &e = render_item_add(RENDER_ITEM_EXPLOSION)->u.explosion;
    amiga(&e.red, &e.green, &e.blue, 0xFA0);
    // Multiplying and taking the remainder scatters the points without a random generator, so
    // every run draws the same cloud. Point 10 lies at x 470, y 80, z 2790.
    for (int i = 0; i < 64; i++) {
        e.x[i] = 300 + (i * 37) % 200;
        e.y[i] = (i * 53) % 150;
        e.z[i] = 2500 + (i * 29) % 300;
        e.size[i] = 2.0;
    }
    e.count = 64;
    render_item_add(RENDER_ITEM_SIGHTS);
}

// Inside a building: floors, ceilings, side faces and walls of a 16 x 4 grid.
void interior_scene(int frame)
{
    motion_new.position_height = 100;
    motion_new.orientation_yaw = 0.1 * frame;
    sky(0x000);
    struct render_item_vertices_interior &t = render_item_add(RENDER_ITEM_VERTICES_INTERIOR)->u.vertices_interior;
    // Sixteen columns and four rows of points 300 apart, with x from -2400 to 2100 and z from 200
    // to 1100.
    for (int i = 0; i < 64; i++) {
        t.set[i] = 1;
        t.x[i] = (i % 16) * 300 - 2400;
        t.z[i] = (i / 16) * 300 + 200;
    }
    t.y[0] = 0, t.y[1] = 200, t.y[2] = 250, t.y[3] = 400;
    // Point i is the first corner of a cell with i + 1, i + 17 and i + 16. The last column is
    // skipped because its i + 1 would be in the next row. The highest slot reached is 44 + 17 =
    // 61, and 43 cells at two levels make 86 items.
    for (int i = 0; i < 45; i++) {
        if (i % 16 == 15)
            continue;
        for (int level : {1, 4}) {
            render_item_interior14 &f = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_1TO4)->u.interior14;
            amiga(&f.red, &f.green, &f.blue, level == 1 ? 0x555 : 0x777);
            f.level = level;
            f.vertex[0] = 4 * i, f.vertex[1] = 4 * (i + 1), f.vertex[2] = 4 * (i + 17), f.vertex[3] = 4 * (i + 16);
        }
    }
    for (int i = 0; i < 40; i++) {
        render_item_interior56 &s = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_5TO6)->u.interior56;
        amiga(&s.red, &s.green, &s.blue, 0x468);
        s.level12 = 1, s.level34 = 4, s.vertex14 = 4 * i, s.vertex23 = 4 * (i + 1);
    }
    for (int i = 0; i < 30; i++) {
        render_item_interior56 &w = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_WALL)->u.interior56;
        amiga(&w.red, &w.green, &w.blue, 0x864);
        w.level12 = 3, w.level34 = 1, w.vertex14 = 4 * i, w.vertex23 = 4 * (i + (i % 3 ? 16 : 0));
    }
}

// Over a planet: the star panorama, the sun, five planets and the comet.
void space_scene(int frame)
{
    motion_new.orientation_yaw = 0.3 + 0.005 * frame;
    motion_new.orientation_pitch = 0.2;
    motion_new.planet_rotation = 1;
    motion_new.planet_inclination = 0.4;
    motion_new.planet_azimuth = 0.1 * frame;
    sky(0x000);
    render_item_add(RENDER_ITEM_STARS);
    render_item_vertices &v = table(RENDER_ITEM_VERTICES_0);
    // Slot 0 belongs to the first, brighter PLANET item, the one for k = 0 in the loop below;
    // slots 1 to 5 hold the others.
    v.x[0] = 3e5, v.y[0] = 1e5, v.z[0] = 2e5;
    for (int k = 1; k <= 5; k++) {
        v.x[k] = 1e5 * cos(k * 0.7), v.y[k] = 2e4 * k, v.z[k] = 1e5 * sin(k * 0.7) + 5e4;
    }
    // Six points one radian apart on a circle. They cover 5 radians, less than a full turn, so the
    // outline goes round once without crossing itself. Slots 8 to 13 are the references 32 to 52
    // of the polygon.
    for (int k = 8; k < 14; k++) {
        v.x[k] = 1e4 * cos(k) - 5e4, v.y[k] = 1e4 * sin(k) + 3e4, v.z[k] = 1.5e5;
    }
    polygon(RENDER_ITEM_COMET_POLYGON, 0xFFF, {32, 36, 40, 44, 48, 52});
    for (int k = 0; k <= 5; k++) {
        render_item_planet &p = render_item_add(RENDER_ITEM_PLANET)->u.planet;
        amiga(&p.front_red, &p.front_green, &p.front_blue, k ? 0xCA8 : 0xFF8);
        amiga(&p.back_red, &p.back_green, &p.back_blue, 0x223);
        p.vertex = 4 * k;
        p.size = 4000 + 1000 * k;
    }
}

// Between the stars: 80 star pixels and the sun ahead.
void interstellar_scene(int frame)
{
    sky(0x000);
    render_item_interstars &s = render_item_add(RENDER_ITEM_INTERSTELLAR_STARS)->u.interstars;
    // Fills the arrays to their limit. Each star moves one pixel to the right per frame and wraps
    // at 320: star 10 is at x 10, then 11, with y fixed at 66.
    for (int i = 0; i < INTERSTELLAR_STARS_MAX; i++) {
        s.color[i] = (uint8_t)(i & 15);
        s.x[i] = (int16_t)((i * 97 + frame) % 320);
        s.y[i] = (int16_t)((i * 61) % 136);
    }
    s.count = INTERSTELLAR_STARS_MAX;
    render_item_add(RENDER_ITEM_INTERSTELLAR_SUN);
}

void star_panorama()
{
    const uint32_t table = GUEST_STAR_TABLE, palette = GUEST_STAR_COLOURS;
    // Entries are four bytes apart and pairs share a value. The multiplication comes before the
    // shift, so k = 0 gives 0x888 >> 1 = 0x444 and k = 15 gives 0xFFF >> 1 = 0x7FF.
    for (int k = 0; k < 16; k++)
        poke16(palette + 4 * k, (uint16_t)(0x0111 * (k / 2 + 8) >> 1));
    poke16(table, 2);
    uint32_t at = table + 2;
    // Four-byte records. The second word keeps i & 15 above bit 10 and a remainder below 400 under
    // it, so the two never overlap: record 20 holds 20 and 0x1104.
    for (int i = 0; i < 600; i++) {
        poke16(at, (uint16_t)((i * 181) % 1800));
        poke16(at + 2, (uint16_t)(((i & 15) << 10) | ((i * 113) % 400)));
        at += 4;
    }
    // Ends the records. Their first words are remainders of 1800 and stop at 1799, so this value
    // cannot be mistaken for a record.
    poke16(at, 1800);
}

struct scene {
    const char *name;
    void (*build)(int frame);
};

// Builds one frame's item list between start and stop. The motion is cleared first because a scene
// sets only the fields it needs and would otherwise keep values from the scene before.
void capture(const scene &s, int frame)
{
    render_capture_start(80.0, 1, 1, 1, 0, 0, 0);
    motion_new = motion{};
    s.build(frame);
    render_capture_stop();
}

int items_of_list()
{
    int n = 0;
    for (render_item *item = render_list_new; item; item = item->next)
        n++;
    return n;
}

// Three bytes per pixel of uniform grey. It is allocated once, before main, so that presenting a
// frame can use it without allocating.
std::vector<uint8_t> panel(640 * 400 * 3, 90);

// One complete frame: poses, both eyes with the panel drawn after the scene, mirror, swap. `inter`
// is the position between the last two captures, 0.5 being halfway. The poses and eye offsets are
// fetched for the sake of the full call sequence; their values are not used.
void present(double inter)
{
    int b[9];
    double d[13];
    get_poses_ovr(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &d[0], &d[1], &d[2], &d[3], &d[4],
                  &d[5], &d[6], &d[7], &d[8], &d[9], &d[10], &d[11], &d[12]);
    begin_render_ovr();
    for (int eye = 0; eye < 2; eye++) {
        double x, y, z;
        begin_render_ovr_eye(eye, &x, &y, &z);
        opengl_clear(1);
        render_all_items(inter, 1);
        opengl_blit_image(panel.data(), 0, 272, 1, 80.0, 41.5, 1.0, 1);
        end_render_ovr_eye(eye);
    }
    end_render_ovr();
    render_mirror_ovr(1344, 800);
    swap_sdl();
}

// For an even count this is the upper of the two middle values: index 15 of the 30 frame times.
// The by-value parameter allocates, so it must not be called while allocations are being counted.
double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Measures whatever list the latest capture left behind, so the caller has to capture a scene
// first.
void measure(const char *name)
{
    int items = items_of_list();
    // One eye's drawing as the host spends it (the GL driver's own work is
    // partly deferred to its flushes), then the whole frame to its end.
    std::vector<double> eye_times, frame_times;
    eye_times.reserve(15);
    frame_times.reserve(30); // the timing itself must not count as an allocation
    long primitives = 0;
    double x, y, z;
    present(0.5); // warm-up
    for (int round = 0; round < 15; round++) {
        begin_render_ovr();
        begin_render_ovr_eye(0, &x, &y, &z);
        opengl_clear(1);
        // Reset just before the ten draws, so the counter divided by ten is the number for one
        // draw.
        reset_opengl_render_primitives();
        double t0 = now_us();
        for (int i = 0; i < 10; i++)
            render_all_items(0.5, 1);
        eye_times.push_back((now_us() - t0) / 10);
        primitives = opengl_render_primitives() / 10;
        end_render_ovr_eye(0);
        end_render_ovr();
        // Outside the timed part: it lets the queued GL work finish so that it does not slow the
        // next round.
        glFinish();
    }
    long before = allocations;
    for (int round = 0; round < 30; round++) {
        double t0 = now_us();
        present(0.5);
        // Inside the timed part here, unlike above, so the frame time includes the drawing itself
        // and not only its submission.
        glFinish();
        frame_times.push_back(now_us() - t0);
    }
    // The total over all 30 frames, not a figure per frame. It is taken before the printf because
    // the median calls there allocate their copies.
    long made = allocations - before;
    printf("%-18s %5d items %6ld primitives   render_all_items one eye %8.1f us   presented frame %8.2f ms"
           "   allocations %ld\n",
           name, items, primitives, median(eye_times), median(frame_times) / 1000.0, made);
}

} // namespace

int main()
{
    count_reports_only();
    const char *display = getenv("DISPLAY");
    if (!display || !*display) {
        fprintf(stderr, "render-bench: needs an X display (run it under tools/with-display.sh)\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    reset_hmd_sim();
    hmd_sim_set_pacing(0); // as fast as the frames go, not the headset's 90 Hz
    // The conditions run left to right and stop at the first failure, so the headset and the image
    // are only set up once the window exists.
    if (init_sdl("render-bench", 1344, 800, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0, 0,
                 1) != 0 ||
        init_ovr(0) != 0 || init_opengl_image(640, 400) != 0) {
        fprintf(stderr, "render-bench: cannot open the window and the simulated headset\n");
        exit_ovr();
        exit_sdl();
        return 1;
    }
    const ovrTextureSwapChainDesc *desc = hmd_sim_chain_desc(0);
    printf("simulated headset: %d x %d per eye, single-sampled, Mesa (%s)\n", desc->Width, desc->Height,
           (const char *)glGetString(GL_RENDERER));

    // The demo guest's scenes, each captured from our core after its key and a few
    // game frames (the capture's debug lines kept off the figures).
    if (demo_tour_init() != 0) {
        fprintf(stderr, "render-bench: the demo guest did not start\n");
        return 1;
    }
    // Pairs the key that asks for a scene with the number demo_tour_scene reports once it is
    // showing.
    struct demo_scene {
        const char *name;
        keycode key;
        int scene;
    };
    // clang-format off
    const demo_scene demo[] = {
        {"demo town", KEYCODE_g, 1}, {"demo hall", KEYCODE_b, 2},     {"demo flying", KEYCODE_f, 3},
        {"demo space", KEYCODE_o, 4}, {"demo interstellar", KEYCODE_i, 5},
    };
    // clang-format on
    fflush(stdout);
    // Keeps a second descriptor for the real standard output, so that descriptor 1 can be pointed
    // at /dev/null and back.
    int figures = dup(1), nowhere = open("/dev/null", O_WRONLY);
    // Both flushes matter: without the first, buffered figures would end up in /dev/null, and
    // without the last, the frames' debug text would come out on the real output. If either
    // descriptor could not be opened, the frames run with their output showing.
    auto quiet_frames = [&](int n) {
        fflush(stdout); // the figures so far to the real output
        if (figures >= 0 && nowhere >= 0)
            dup2(nowhere, 1);
        for (int i = 0; i < n; i++)
            demo_tour_frame(1);
        fflush(stdout);
        if (figures >= 0 && nowhere >= 0)
            dup2(figures, 1);
    };
    quiet_frames(5); // the intro, then any key
    demo_tour_key(KEYCODE_SPACE);
    quiet_frames(3);
    for (const demo_scene &d : demo) {
        demo_tour_key(d.key);
        // Gives the scene up to 60 frames to appear and stops as soon as it does.
        for (int i = 0; i < 60 && demo_tour_scene() != d.scene; i++)
            quiet_frames(1);
        quiet_frames(5);
        // Covers both a scene that never came and one that has gone again. The scene is left out
        // of the table, but the run goes on and the exit status stays 0.
        if (demo_tour_scene() != d.scene) {
            fprintf(stderr, "render-bench: the demo guest does not show scene %d\n", d.scene);
            continue;
        }
        measure(d.name);
    }
    if (nowhere >= 0)
        close(nowhere);
    if (figures >= 0)
        close(figures);
    demo_tour_exit();

    // Hand-built scenes with more of each kind of item.
    attach_bare_guest();
    // The pointer is a big-endian longword, so 0x10 in its third byte makes 0x00001000 when the
    // other bytes are zero.
    poke8(GUEST_PALETTE_RENDER_PTR + 2, 0x10); // the render palette at 0x1000
    star_panorama();

    const scene scenes[] = {
        {"city", city_scene},
        {"interior", interior_scene},
        {"space", space_scene},
        {"interstellar", interstellar_scene},
    };
    // The reset keeps the previous scene out of the interpolation. Two captures are needed because
    // measure draws at 0.5, between them: the city's viewpoint is then between east 1000 and 1040.
    for (const scene &s : scenes) {
        reset_render_capture();
        capture(s, 0);
        capture(s, 1);
        measure(s.name);
    }
    reset_render_capture();
    detach_bare_guest();
    exit_opengl();
    exit_ovr();
    exit_sdl();
    return 0;
}
