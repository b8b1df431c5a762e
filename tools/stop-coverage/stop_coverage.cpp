// Runs the demo guest through all its scenes with the improved renderer's capture and
// prints how often each stop record was reached.
#include "demo_tour.h"

#include "libsdl/print.h"

#include <cstdio>
#include <cstring>

namespace {

// clang-format off
const char *const event_names[] = {
    "STOP_AT_END", "STOP_AT_PATCH_RENDER", "STOP_AT_PATCH_VR", "STOP_AT_WAIT_VBL", "STOP_AT_WAIT_INPUT",
    "STOP_AT_CLEAR_SCREEN1", "STOP_AT_CLEAR_SCREEN2", "STOP_AT_CLEAR_SCREEN3", "STOP_AT_DRAW_GROUND",
    "STOP_AT_INFO_OBJECT_MOVING", "STOP_AT_INFO_OBJECT_FIX", "STOP_AT_TAG_IS_OBJECT_1",
    "STOP_AT_TAG_IS_OBJECT_0", "STOP_AT_COORD_OBJECT", "STOP_AT_POLY_OBJECT_V3", "STOP_AT_POLY_OBJECT_V2",
    "STOP_AT_LINE_OBJECT", "STOP_AT_COORD_BEACON", "STOP_AT_POINT_BEACON", "STOP_AT_COORD_BUILDING_EXTERIOR",
    "STOP_AT_POLY_BUILDING_EXTERIOR", "STOP_AT_LINE_BUILDING_EXTERIOR", "STOP_AT_COORD_BUILDING_INTERIOR",
    "STOP_AT_POLY_BUILDING_INTERIOR1", "STOP_AT_POLY_BUILDING_INTERIOR2", "STOP_AT_POLY_BUILDING_INTERIOR3",
    "STOP_AT_POLY_BUILDING_INTERIOR4", "STOP_AT_POLY_BUILDING_INTERIOR5", "STOP_AT_POLY_BUILDING_INTERIOR6",
    "STOP_AT_POLY_BUILDING_INTERIOR1to4", "STOP_AT_POLY_BUILDING_INTERIOR5to6", "STOP_AT_WALL_BUILDING",
    "STOP_AT_COORD_COMET", "STOP_AT_MATRIX_COMET", "STOP_AT_POLY_COMET", "STOP_AT_COORD_LINE_ROADS",
    "STOP_AT_LINE_ROADS", "STOP_AT_LINE_ROADS_CENTER", "STOP_AT_COORD_POLY_ROADS", "STOP_AT_POLY_ROADS",
    "STOP_AT_COORD_TAGS", "STOP_AT_COORD_TAGS2", "STOP_AT_LINE_TAGS1", "STOP_AT_LINE_TAGS2",
    "STOP_AT_POLY_TAGS1", "STOP_AT_POLY_TAGS2", "STOP_AT_COORD_PLANET", "STOP_AT_MATRIX_PLANET",
    "STOP_AT_DRAW_PLANET", "STOP_AT_DRAW_COMET", "STOP_AT_DRAW_STARS_SPACE", "STOP_AT_DRAW_STARS_GROUND",
    "STOP_AT_DRAW_STARS_FLYING", "STOP_AT_DRAW_STARS_FLYING2", "STOP_AT_DRAW_STARS_INTERSTELLAR",
    "STOP_AT_DRAW_SUN_INTERSTELLAR", "STOP_AT_COORD_ISLANDS", "STOP_AT_POLY_ISLANDS", "STOP_AT_LINE_ISLANDS",
    "STOP_AT_DRAW_SIGHTS", "STOP_AT_POLY_UKN2", "STOP_AT_COORD_EXPLOSION", "STOP_AT_DRAW_EXPLOSION",
};
// clang-format on
static_assert(sizeof event_names / sizeof event_names[0] == STOP_AT_DRAW_EXPLOSION + 1);

// The caller picks the stream: requested help goes to stdout, while help after a bad option goes
// to stderr and keeps stdout free for the table.
void usage(FILE *out)
{
    fprintf(out, "Usage: stop-coverage [--help]\n"
                 "Runs the built-in demo guest through all its scenes with the improved renderer's\n"
                 "capture and prints, for every stop record, its index, guest PC, event and how\n"
                 "often it was reached; the last line counts the records reached.\n");
}

} // namespace

// Exit status is 0 after a complete tour, 1 when the setup or the tour fails, and 2 for an unknown
// option. Records that were not reached don't change it.
int main(int argc, char **argv)
{
    // The first argument decides, since both branches return: "--help x" prints the help and gives
    // 0, "x --help" gives 2. The tour runs only without arguments.
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-h") || !strcmp(argv[i], "--help")) {
            usage(stdout);
            return 0;
        }
        fprintf(stderr, "stop-coverage: unknown option '%s'\n", argv[i]);
        usage(stderr);
        return 2;
    }
    if (demo_tour_init() < 0)
        return 1;
    // The result is kept until the end, so a tour that stops early still prints the counts
    // gathered so far.
    int rc = demo_tour_run(1, nullptr, nullptr);
    // Read and printed before demo_tour_exit, which releases everything.
    const long *counts = demo_tour_counts();
    int reached = 0;
    for (int i = 0; i < VANTOR_STOP_RECORDS; i++) {
        const cpu_stop &s = vantor_stop_at[i];
        // The event value indexes event_names directly, so the names must stay in the order of the
        // enum; the static_assert checks only their number.
        printf("%2d  0x%06X  %-36s %8ld\n", i, (unsigned)s.pc, event_names[s.event], counts[i]);
        // The comparison adds 1 per record however often it was hit: counts of 0, 7 and 1 make
        // reached 2.
        reached += counts[i] > 0;
    }
    printf("stop coverage: %d/%d\n", reached, VANTOR_STOP_RECORDS);
    demo_tour_exit();
    return rc < 0 ? 1 : 0;
}
