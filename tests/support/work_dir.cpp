// The tests' private working directory.
#include "support/work_dir.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds the entered directory and the one to return to. An empty dir means none is entered, so
// both are set only once the change of directory has succeeded.
std::string dir, back;

// Owner access to every directory below, so that the removal can reach it all.
void open_up(const fs::path &p)
{
    std::error_code ec;
    // Comes before the listing, which would fail on an unreadable directory. Symbolic links are
    // not followed, so nothing outside the tree changes.
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator i(p, ec), end; !ec && i != end; i.increment(ec))
        if (i->is_directory(ec) && !i->is_symlink(ec))
            open_up(i->path());
}

} // namespace

int enter_work_dir(const char *name)
{
    leave_work_dir();
    std::vector<char> here(4096);
    if (!getcwd(here.data(), here.size()))
        return -1;
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-" + name + "-XXXXXX";
    std::vector<char> made(pattern.begin(), pattern.end());
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
    made.push_back(0);
    if (!mkdtemp(made.data()))
        return -1;
    if (chdir(made.data()) != 0) {
        rmdir(made.data());
        return -1;
    }
    dir = made.data();
    back = here.data();
    return 0;
}

int leave_work_dir()
{
    if (dir.empty())
        return 0;
    // A failure here is only remembered, and the removal still runs.
    int result = chdir(back.c_str()) == 0 ? 0 : -1;
    open_up(dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec)
        result = -1;
    dir.clear();
    back.clear();
    return result;
}

const std::string &work_dir() { return dir; }
