// The tests' print sink: every report kept, or counted only.
#include "support/reports.h"

#include "libsdl/print.h"

namespace {

// Keeps the reports that the installed print sink receives in one shared store, where the query
// functions read them. Starting a capture clears the store, then chooses between keeping texts and
// only counting, then installs the sink. Counts and the first error are recorded in both modes, so
// the other queries find nothing after a counting-only run. Removing the sink leaves the store
// untouched.
struct kept {
    bool keep = true; // texts kept, or only counted
    std::vector<report> all;
    std::vector<std::string> texts, errors, infos;
    long seen[2] = {0, 0};
    std::string first_error;
};

kept &store()
{
    // Built on first use, so a namespace-scope reference in another source file can bind to one of
    // its vectors during static initialisation.
    static kept k;
    return k;
}

void sink(int is_error, const char *title, const char *text)
{
    kept &k = store();
    is_error = is_error ? 1 : 0;
    // Tested before the count goes up, so only the first error since the last clear matches.
    if (is_error && k.seen[1] == 0)
        k.first_error = text;
    k.seen[is_error]++;
    if (!k.keep)
        return;
    k.all.push_back({is_error, title ? title : "", text});
    k.texts.push_back(text);
    (is_error ? k.errors : k.infos).push_back(text);
}

void start(bool texts)
{
    clear_reports();
    store().keep = texts;
    print_set_sink(sink);
}

} // namespace

void capture_reports() { start(true); }
void count_reports_only() { start(false); }
void release_reports() { print_set_sink(nullptr); }

void clear_reports()
{
    // The vectors are emptied in place, so references handed out earlier stay valid. The keep mode
    // is left as it was.
    kept &k = store();
    k.all.clear();
    k.texts.clear();
    k.errors.clear();
    k.infos.clear();
    k.seen[0] = k.seen[1] = 0;
    k.first_error.clear();
}

const std::vector<report> &captured_reports() { return store().all; }
const std::vector<std::string> &captured_texts() { return store().texts; }
const std::vector<std::string> &captured_errors() { return store().errors; }
const std::vector<std::string> &captured_infos() { return store().infos; }
long reports_seen(int is_error) { return store().seen[is_error ? 1 : 0]; }
const std::string &first_error() { return store().first_error; }

int count_reports(const std::string &text, int is_error)
{
    int n = 0;
    for (const report &r : store().all)
        n += (is_error < 0 || r.is_error == is_error) && r.text == text;
    return n;
}

int count_reports_starting(const std::string &prefix, int is_error)
{
    int n = 0;
    // A text shorter than the prefix compares unequal, and an empty prefix matches every text.
    for (const report &r : store().all)
        n += (is_error < 0 || r.is_error == is_error) && r.text.compare(0, prefix.size(), prefix) == 0;
    return n;
}

bool reported(const std::string &part, int is_error)
{
    for (const report &r : store().all)
        if (r.text.find(part) != std::string::npos && (is_error < 0 || r.is_error == is_error))
            return true;
    return false;
}

std::string reports_text(bool errors_only)
{
    std::string s;
    for (const report &r : store().all) {
        if (r.is_error)
            s += "error: " + r.title;
        else if (errors_only)
            continue;
        s += r.text;
    }
    return s;
}

std::string all_report_texts()
{
    std::string s;
    for (const report &r : store().all)
        s += r.text;
    return s;
}
