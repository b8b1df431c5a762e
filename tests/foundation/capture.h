// Collects the reports of the program during a test.
#pragma once

#include "libsdl/print.h"

#include <string>
#include <vector>

struct report {
    int is_error;
    std::string title;
    std::string text;
};

// The list is created on first use, and because the function is inline all source files share the
// same one.
inline std::vector<report> &captured_reports()
{
    static std::vector<report> reports;
    return reports;
}

inline void capture_sink(int is_error, const char *title, const char *text)
{
    // A null title becomes an empty string; the text must not be null. Both are copied, so they
    // outlive the call.
    captured_reports().push_back({is_error, title ? title : "", text});
}

// Installs the sink for one test's lifetime.
struct report_capture {
    report_capture()
    {
        captured_reports().clear();
        print_set_sink(capture_sink);
    }
    // Only the sink goes; the reports stay until the next capture clears them.
    ~report_capture() { print_set_sink(nullptr); }
    const std::vector<report> &reports() const { return captured_reports(); }
    std::string all_text() const
    {
        std::string s;
        for (const report &r : captured_reports())
            s += r.text;
        return s;
    }
};
