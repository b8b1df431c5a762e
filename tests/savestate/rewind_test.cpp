// Rewind on the demo guest: holding CTRL+BACKSPACE runs time back through the kept
// snapshots; 10 s back is the machine as it was 10 s before, read directly, and the game
// goes on from there. The ring keeps to its seconds and memory.
#include "savestate/machine.h"

#include "libcpu/m68k.h"
#include "vantor/rewind.h"

#include <gtest/gtest.h>

namespace {

using bytes = std::vector<uint8_t>;

void script(int k)
{
    using machine::key;
    if (k == 5)
        key(KEYCODE_SPACE, 1);
    if (k == 6)
        key(KEYCODE_SPACE, 0);
    if (k > 30) {
        if (k % 37 == 0)
            key(KEYCODE_RIGHT, 1);
        if (k % 37 == 11)
            key(KEYCODE_RIGHT, 0);
        if (k % 23 == 3)
            key(KEYCODE_UP, 1);
        if (k % 23 == 9)
            key(KEYCODE_UP, 0);
        if (k % 53 == 30) {
            key(KEYCODE_g, 1);
            key(KEYCODE_g, 0);
        }
    }
}

class Rewind : public testing::Test {
protected:
    void SetUp() override { machine::boot(); }
    void TearDown() override
    {
        exit_rewind();
        machine::halt();
    }
};

TEST_F(Rewind, TenSecondsBackIsTheMachineOfTenSecondsAgo)
{
    ASSERT_EQ(init_rewind(30, 64), 0);
    int k = 0;
    for (; k < 200; k++) {
        script(k);
        machine::pass();
    }
    // The moment a snapshot is taken, read directly.
    int before = rewind_snapshots();
    while (rewind_snapshots() == before) {
        script(k++);
        machine::pass();
    }
    const int k0 = k;
    const machine::guest_view then = machine::guest_view::now();
    const int taken = rewind_snapshots();
    // Ten seconds more (a vertical blank a pass): a snapshot every 5.
    while (rewind_snapshots() < taken + 500 / REWIND_EVERY) {
        script(k++);
        machine::pass();
    }
    ASSERT_EQ(k, k0 + 500) << "a snapshot every 5 vertical blanks";
    EXPECT_FALSE(machine::guest_view::now() == then);

    machine::key(KEYCODE_LCTRL, 1);
    machine::key(KEYCODE_BACKSPACE, 1);
    int passes = 0;
    while (rewind_offset() < 10.0 - 1e-9 && passes < 1000) {
        headless_pass(REWIND_STEP_MS);
        passes++;
    }
    EXPECT_NEAR(rewind_offset(), 10.0, 1e-9);
    EXPECT_LT(passes, 120) << "about one snapshot a pass at 50 ms a pass";
    machine::key(KEYCODE_BACKSPACE, 0);
    machine::key(KEYCODE_LCTRL, 0);
    EXPECT_EQ(rewind_offset(), 0.0);
    EXPECT_TRUE(machine::guest_view::now() == then) << "RAM, chips and CPU as 10 s before";
    // The game goes on from there.
    for (int j = k0; j < k0 + 50; j++) {
        script(j);
        machine::pass();
    }
    EXPECT_FALSE(machine::guest_view::now() == then);
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];
}

TEST_F(Rewind, TheRingKeepsToItsSecondsAndMemory)
{
    // Seconds: 2 s are 21 snapshots at most, the oldest dropped first.
    ASSERT_EQ(init_rewind(2, 64), 0);
    for (int k = 0; k < 400; k++) {
        script(k);
        machine::pass();
        rewind_snapshots(); // the worker keeps up, as it does at the loop's real pace
    }
    EXPECT_EQ(rewind_snapshots(), 2 * 50 / REWIND_EVERY + 1);
    EXPECT_NEAR(rewind_seconds_kept(), 2.0, 1e-9);
    // Memory: 1 MB holds what it holds, never more.
    ASSERT_EQ(init_rewind(30, 1), 0);
    for (int k = 400; k < 1200; k++) {
        script(k);
        machine::pass();
        ASSERT_LE(rewind_bytes(), (size_t)1 << 20);
    }
    EXPECT_LT(rewind_seconds_kept(), 30.0);
    EXPECT_GT(rewind_snapshots(), 3);
    EXPECT_LT(rewind_snapshots(), 30 * 50 / REWIND_EVERY);
    // Off: nothing kept, the keys do nothing.
    ASSERT_EQ(init_rewind(0, 64), 0);
    machine::pass();
    EXPECT_EQ(rewind_snapshots(), 0);
    machine::key(KEYCODE_LCTRL, 1);
    machine::key(KEYCODE_BACKSPACE, 1);
    machine::pass();
    EXPECT_EQ(rewind_offset(), 0.0);
    machine::key(KEYCODE_BACKSPACE, 0);
    machine::key(KEYCODE_LCTRL, 0);
}

} // namespace
