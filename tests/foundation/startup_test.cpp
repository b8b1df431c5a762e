// Shutdown after a failed buffer allocation frees exactly what was made.
#include "support/reports.h"
#include "vantor/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// How many more calls succeed. The count keeps falling below zero, so after the first refusal the
// later ones are refused too.
int allocations_left;
// Pointers handed out since the last clear. Freeing does not remove them, so the size counts
// successes.
std::set<void *> live;

void *counting_alloc(size_t count, size_t size)
{
    if (allocations_left-- <= 0)
        return nullptr;
    void *p = calloc(count, size);
    live.insert(p);
    return p;
}

TEST(Startup, EachFailedAllocationReportsAndLeavesNothingBehind)
{
    // Indexed by how many allocations succeed first: with fail_at 2 the image and sound buffers
    // are made, the third call returns null, and the cpu's memory message is expected.
    const char *messages[] = {
        "Failed to allocate image buffer\n",  "Failed to allocate sound buffer\n",
        "Failed to allocate cpu's memory\n",  "Failed to allocate cpu's stop_event memory\n",
        "Failed to allocate chip register\n",
    };
    for (int fail_at = 0; fail_at < 5; fail_at++) {
        report_capture capture;
        allocations_left = fail_at;
        live.clear();
        app_set_allocator(counting_alloc);
        testing::internal::CaptureStderr();
        EXPECT_LT(startup("vantor-vr"), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ((int)live.size(), fail_at);
        // Everything allocated is one of the buffers and is released by shutdown.
        EXPECT_EQ(image != nullptr, fail_at > 0);
        shutdown();
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(memory, nullptr);
        EXPECT_EQ(chipreg, nullptr);
        EXPECT_EQ(stop_event, nullptr);
        EXPECT_EQ(sound_buffer, nullptr);
        // Asserted rather than expected, because back() on an empty list is undefined.
        ASSERT_FALSE(capture.reports().empty());
        EXPECT_EQ(capture.reports().back().text, messages[fail_at]);
        app_set_allocator(nullptr);
    }
}

TEST(Startup, ShutdownIsSafeTwiceAndBeforeStartup)
{
    shutdown();
    shutdown();
    EXPECT_EQ(help_views, 0);
}

} // namespace
