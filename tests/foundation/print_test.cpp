// Error reports: standard error always, cut texts, never a box in tests.
#include "libsdl/print.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <string>

// The report goes two ways, and both are checked: standard error gets title and text joined, the
// sink gets them apart.
TEST(Print, ErrorGoesToStandardErrorWithItsPlace)
{
    report_capture capture;
    testing::internal::CaptureStderr();
    _print_error("guest.cpp", 42, "PC=%x out of memory\n", 0x80000);
    std::string err = testing::internal::GetCapturedStderr();
    // %x prints 0x80000 without its prefix, hence "PC=80000".
    EXPECT_EQ(err, "Error in guest.cpp line 42:\nPC=80000 out of memory\n");
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].is_error, 1);
    EXPECT_EQ(capture.reports()[0].title, "Error in guest.cpp line 42:\n");
}

// 300 and 5000 characters exceed both limits; each part is cut to exactly its maximum and still
// delivered.
TEST(Print, OverlongTitleAndTextAreCutNotRejected)
{
    report_capture capture;
    std::string file(300, 'f');
    std::string text(5000, 't');
    testing::internal::CaptureStderr();
    _print_error(file.c_str(), 1, "%s", text.c_str());
    // The text is dropped, but the call is needed to end the capture, since googletest allows one
    // at a time.
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].title.size(), (size_t)PRINT_TITLE_MAX);
    EXPECT_EQ(capture.reports()[0].text, std::string(PRINT_TEXT_MAX, 't'));
}

TEST(Print, InfoLineReachesTheSinkWhole)
{
    report_capture capture;
    testing::internal::CaptureStderr();
    _print_info("Game state saved to '%s'\n", "0.v2save");
    // Unlike an error, an information line has no heading.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Game state saved to '0.v2save'\n");
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].text, "Game state saved to '0.v2save'\n");
}
