// The game adapter's movement record and patches: walking sites, injected steps,
// the pitch factor and the heading written for a turn.
#include "libcpu/execute.h"
#include "guest_map.h"
#include "libcpu/m68k.h"
#include "vantor/vantor2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double PI = 3.141592653589793;

class Adapter : public testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x80000);
    std::vector<uint8_t> stops = std::vector<uint8_t>(0x80000);
    std::vector<uint16_t> shadow = std::vector<uint16_t>(4096);

    static uint16_t no_read(uint32_t) { return 0xFFFF; }
    static void no_write(uint32_t, uint16_t) {}

    void SetUp() override
    {
        static const cpu_stop none[] = {{0, STOP_AT_END}};
        execute_init((int32_t)ram.size(), ram.data(), stops.data(), shadow.data(), no_read, no_write, none);
        vantor_load();
        for (uint32_t &r : m68ki_cpu.dar)
            r = 0x5A5A0000u;
    }
    void TearDown() override { exit_execute(); }

    static void stop_at(uint32_t pc)
    {
        m68ki_cpu.pc = pc;
        vantor_patch_vr();
    }
    uint16_t heading() const
    {
        return (uint16_t)(ram[GUEST_CONTROL_HEADING] << 8 | ram[GUEST_CONTROL_HEADING + 1]);
    }
};

TEST_F(Adapter, WalkingFollowsTheLastMainLoopSitePassed)
{
    EXPECT_EQ(vantor_get_info_walking(), 0);
    stop_at(0x059622);
    EXPECT_EQ(vantor_get_info_walking(), 1);
    stop_at(0x058918); // listed, changes nothing
    stop_at(0x058EA8);
    EXPECT_EQ(vantor_get_info_walking(), 1);
    for (uint32_t craft : {0x0597CAu, 0x0597F2u, 0x059944u}) {
        stop_at(0x059622);
        stop_at(craft);
        EXPECT_EQ(vantor_get_info_walking(), 0) << std::hex << craft;
    }
    stop_at(0x059622);
    vantor_load(); // a new image starts on foot no longer
    EXPECT_EQ(vantor_get_info_walking(), 0);
}

TEST_F(Adapter, AnOverrideHandsOutFourStepsThenTheGamesOwn)
{
    const int32_t east[4] = {1, -2, 3, -4}, north[4] = {10, 20, -30, 40};
    vantor_vr_move(1, east, north, 256, 256);
    for (int i = 0; i < 6; i++) {
        m68ki_cpu.dar[2] = 100 + i;
        m68ki_cpu.dar[3] = 200 + i;
        stop_at(0x058EA8);
        if (i < 4) {
            EXPECT_EQ((int32_t)m68ki_cpu.dar[2], east[i]) << i;
            EXPECT_EQ((int32_t)m68ki_cpu.dar[3], north[i]) << i;
        } else {
            EXPECT_EQ(m68ki_cpu.dar[2], 100u + i) << i;
            EXPECT_EQ(m68ki_cpu.dar[3], 200u + i) << i;
        }
    }
    EXPECT_EQ(vantor_get_vr_move()->index, 4);

    // Null pointers keep the stored steps; the count starts again.
    vantor_vr_move(1, nullptr, nullptr, 256, 256);
    EXPECT_EQ(vantor_get_vr_move()->index, 0);
    stop_at(0x058EA8);
    EXPECT_EQ((int32_t)m68ki_cpu.dar[2], 1);
    EXPECT_EQ((int32_t)m68ki_cpu.dar[3], 10);

    // Without override the game's own steps stand.
    vantor_vr_move(0, nullptr, nullptr, 256, 256);
    m68ki_cpu.dar[2] = 7;
    m68ki_cpu.dar[3] = 8;
    stop_at(0x058EA8);
    EXPECT_EQ(m68ki_cpu.dar[2], 7u);
    EXPECT_EQ(m68ki_cpu.dar[3], 8u);
}

struct pitch_case {
    uint32_t d1;
    int factor;
    uint32_t result;
};

TEST_F(Adapter, ThePitchStepIsScaledAndKeptToTwelveBits)
{
    // clang-format off
    const pitch_case cases[] = {
        {4, 256, 4},
        {0x12340008, 256, 8},      // the upper word goes
        {4, 166, 2},               // 2.59, truncated
        {0xFFFC, 166, 0xFFE},      // -4 -> -2.59 -> -2, towards zero
        {0x7FFF, 0, 0},
        {0x0100, 128, 0x080},
        {0x0FFF, 512, 0xFFE},
    };
    // clang-format on
    for (const pitch_case &c : cases) {
        vantor_vr_move(0, nullptr, nullptr, 256, c.factor);
        m68ki_cpu.dar[1] = c.d1;
        stop_at(0x058060);
        EXPECT_EQ(m68ki_cpu.dar[1], c.result) << std::hex << c.d1 << " " << std::dec << c.factor;
    }
}

TEST_F(Adapter, OtherStopsChangeNoRegister)
{
    const int32_t steps[4] = {9, 9, 9, 9};
    vantor_vr_move(1, steps, steps, 256, 0);
    for (uint32_t pc : {0x058918u, 0x058EA6u, 0x058062u, 0x000000u}) {
        stop_at(pc);
        for (int r = 0; r < 16; r++)
            EXPECT_EQ(m68ki_cpu.dar[r], 0x5A5A0000u) << std::hex << pc << " register " << r;
    }
    EXPECT_EQ(vantor_get_vr_move()->index, 0);
}

TEST_F(Adapter, LoadingClearsTheRecord)
{
    const int32_t steps[4] = {1, 2, 3, 4};
    vantor_vr_move(1, steps, steps, 100, 50);
    vantor_load();
    const vr_move *m = vantor_get_vr_move();
    EXPECT_EQ(m->override, 0);
    EXPECT_EQ(m->index, 0);
    EXPECT_EQ(m->east[3], 0);
    EXPECT_EQ(m->north[0], 0);
    EXPECT_EQ(m->yaw, 256);
    EXPECT_EQ(m->pitch, 256);
}

struct heading_case {
    double yaw;
    uint16_t heading;
};

TEST_F(Adapter, TheHeadingIsWrittenInTheGamesUnits)
{
    const heading_case cases[] = {
        {0.0, 512},     // north
        {-PI / 2, 768}, // a quarter to the right
        {-PI / 4, 640},
        {PI / 4, 384},              // past zero to the left
        {-2 * PI + PI / 1024, 511}, // just short of a whole turn
        {-2 * PI - PI / 4, 640},    // beyond a whole turn
        {-PI, 0},
        {-777 * 2 * PI / 1024, (777 + 512) & 1023}, // the radians fall a hair short of 777
        {-2 * PI / 1024 * 0.5, 512},                // half a unit: truncated
        {2 * PI / 1024 * 0.5, 512},
    };
    for (const heading_case &c : cases) {
        vantor_set_orientation(c.yaw);
        EXPECT_EQ(heading(), c.heading) << c.yaw;
    }
}

TEST_F(Adapter, AHeadingWrittenReadsBackAsTheSameYaw)
{
    // The game copies its heading word into the view's yaw word, which the
    // orientation is read from.
    for (int units = 0; units < 1024; units += 37) {
        double yaw = -units * 2 * PI / 1024;
        vantor_set_orientation(yaw);
        ram[GUEST_VIEW_YAW] = ram[GUEST_CONTROL_HEADING];
        ram[GUEST_VIEW_YAW + 1] = ram[GUEST_CONTROL_HEADING + 1];
        double roll, pitch, back;
        vantor_get_orientation(&roll, &pitch, &back);
        EXPECT_NEAR(back, yaw, 1e-9) << units;
    }
}

} // namespace
