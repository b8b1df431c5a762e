// The demo guest run frame by frame through the main loop on our core, without a window.
#include "support/colour.h"
#include "support/guest_ram.h"
#include "support/headless.h"
#include "support/reports.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The display as a plain copper list of MOVEs and WAITs describes it: for each
// picture row, the plane pointers and the colours in force.
struct row_setup {
    // Guest addresses, put together from two 16-bit halves as the copper list writes them.
    uint32_t plane[4];
    uint16_t colour[16];
};

// Walks the copper list as the hardware would, carrying one running setup and copying it to the
// rows passed at each WAIT. The palette supplies colours that the list does not set itself.
std::vector<row_setup> decode_display(const uint16_t *palette)
{
    std::vector<row_setup> rows(200);
    row_setup now = {};
    std::copy(palette, palette + 16, now.colour);
    uint32_t pc = ((uint32_t)chipreg[0x080] << 16) | chipreg[0x082];
    int line = 0;
    // An instruction is two words, hence the step of 4 bytes. The limit of 99 stops the walk if
    // the list never waits past the last row.
    for (int n = 0; n < 99 && line < 200; n++, pc += 4) {
        uint16_t w1 = peek16(pc), w2 = peek16(pc + 2);
        // Bit 0 of the first word is clear for a MOVE and set for a WAIT.
        if (!(w1 & 1)) {
            // Each plane has a high word and then a low word. Register 0x0E6 gives plane 1, and
            // its bit 1 selects the low half.
            if (w1 >= 0x0E0 && w1 < 0x0F0) {
                uint32_t &p = now.plane[(w1 - 0x0E0) / 4];
                p = (w1 & 2) ? ((p & 0xFFFF0000u) | w2) : ((p & 0xFFFFu) | (uint32_t)w2 << 16);
            } else if (w1 >= 0x180 && w1 < 0x1A0) {
                now.colour[(w1 - 0x180) / 2] = w2;
            }
            continue;
        }
        int next = std::min((w1 >> 8) - 44, 200);
        for (; line < next; line++)
            rows[line] = now;
    }
    EXPECT_EQ(line, 200) << "the list did not end with the usual WAIT";
    return rows;
}

// TearDown also runs after a failed ASSERT or a skip, so the cleanup does not depend on how far
// the test got.
class LoopDemo : public testing::Test {
protected:
    void TearDown() override
    {
        exit_headless();
        release_reports();
    }
};

TEST_F(LoopDemo, PanelRowsShowTheGuestBitplanesInItsColours)
{
    capture_reports();
    ASSERT_EQ(init_headless(), 0);
    ASSERT_EQ(load_headless_demo(), 0);
    config_render = 0;

    loop_calls calls = headless_calls();
    loop_set_calls(&calls);
    set_headless_clock(5000);
    loop_begin();
    // 400 emulated vertical blanks, one per presented frame at 50 Hz.
    advance_headless_clock(1);
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(headless_pass(20), 0);
    loop_set_calls(nullptr);
    EXPECT_EQ(headless_swaps(), 399); // the last frame's mirror is swapped by the pass after it
    EXPECT_TRUE(loop_get_state().had_first_irq);

    if (chipreg[0x080] == 0 && chipreg[0x082] == 0)
        GTEST_SKIP() << "the demo guest sets no copper list yet";
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];
    std::vector<row_setup> rows = decode_display(loop_get_state().palette);
    int differing = 0;
    for (int y = 136; y < 200; y++) {
        const row_setup &s = rows[y];
        for (int x = 0; x < 320; x++) {
            int index = 0;
            for (int n = 0; n < 4; n++)
                index |= ((memory[s.plane[n] + y * 40 + x / 8] >> (7 - x % 8)) & 1) << n;
            uint16_t c = s.colour[index];
            uint8_t want[3];
            game_colour_bytes(want, c);
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    const uint8_t *p = image + 3 * ((2 * y + dy) * 640 + 2 * x + dx);
                    if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2])
                        differing++;
                }
        }
    }
    EXPECT_EQ(differing, 0);
    // The panel is not one flat colour: the guest draws text into it.
    int colours_seen = 0;
    std::vector<bool> seen(1 << 24);
    for (int y = 272; y < 400; y++)
        for (int x = 0; x < 640; x++) {
            const uint8_t *p = image + 3 * (y * 640 + x);
            int rgb = (p[0] << 16) | (p[1] << 8) | p[2];
            if (!seen[rgb]) {
                seen[rgb] = true;
                colours_seen++;
            }
        }
    EXPECT_GE(colours_seen, 2);
}

} // namespace
