// What the program prints during a test: its reports caught by the print sink and kept in order.
#pragma once

#include <string>
#include <vector>

struct report {
    int is_error;      // 1 an error report, 0 an information line
    std::string title; // empty for information lines
    std::string text;
};

// Installs the sink (never a message box meanwhile) and forgets what was kept.
void capture_reports();
// The same, but the reports are only counted and the first error's text kept: for
// long runs, whose memory must not grow with what they print.
void count_reports_only();
// Removes the sink; what was kept stays readable until the next capture.
void release_reports();
// Forgets what was kept (and counted); the sink stays.
void clear_reports();

// Every report kept, the texts of all of them, and those of the errors and of the
// information lines alone.
const std::vector<report> &captured_reports();
const std::vector<std::string> &captured_texts();
const std::vector<std::string> &captured_errors();
const std::vector<std::string> &captured_infos();

// Reports of one kind (is_error 1 or 0) since the last clear, also when only counted.
long reports_seen(int is_error);
// The first error's text since the last clear, or "".
const std::string &first_error();

// Kept reports of that kind (-1: of either) whose text is exactly `text`, or begins with `prefix`.
int count_reports(const std::string &text, int is_error = -1);
int count_reports_starting(const std::string &prefix, int is_error = -1);
// Whether a kept report's text contains `part` (is_error -1: of either kind).
bool reported(const std::string &part, int is_error = -1);

// The kept reports as one text for failure messages: an error as "error: ", its
// title and its text, an information line as its text (errors_only: the errors alone).
std::string reports_text(bool errors_only = false);
// The kept reports' texts alone, one after the other.
std::string all_report_texts();

// The sink for one scope, such as a test's lifetime.
struct report_capture {
    report_capture() { capture_reports(); }
    ~report_capture() { release_reports(); }
    report_capture(const report_capture &) = delete;
    report_capture &operator=(const report_capture &) = delete;
    const std::vector<report> &reports() const { return captured_reports(); }
    std::string all_text() const { return all_report_texts(); }
};
