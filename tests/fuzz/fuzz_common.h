// Shared by the fuzz targets: a quiet report sink and the guest's memory map.
#pragma once

#include "libcpu/execute.h"
#include "libsdl/print.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

enum { RAM = 0x80000, CHIPREGS = 4096 };

// Reports about bad input are expected; they must never block on a message box.
inline long reports_seen;
inline void quiet_sink(int, const char *, const char *) { reports_seen++; }
inline void quiet_reports() { print_set_sink(quiet_sink); }

// Guest RAM, stop bytes and chip registers, allocated once: every run starts by
// filling them, so one input never sees another's contents.
struct guest_bus {
    std::vector<uint8_t> ram = std::vector<uint8_t>(RAM);
    std::vector<uint8_t> stops = std::vector<uint8_t>(RAM);
    std::vector<uint16_t> chip = std::vector<uint16_t>(CHIPREGS);
};

inline guest_bus &bus()
{
    static guest_bus b;
    return b;
}

// Repeats the input's bytes over the whole buffer (zeros when there are none).
inline void fill_repeating(uint8_t *out, size_t size, const uint8_t *data, size_t n)
{
    if (n == 0) {
        memset(out, 0, size);
        return;
    }
    size_t filled = n < size ? n : size;
    memcpy(out, data, filled);
    while (filled < size) { // doubling: few copies however short the input
        size_t more = filled < size - filled ? filled : size - filled;
        memcpy(out + filled, out, more);
        filled += more;
    }
}

// Targets that write files work in a directory of this process's own, made at
// start and removed at exit: libFuzzer's -jobs and -workers run several
// processes side by side, whose files must never meet. The saves use the
// current directory, so a target steps into it for each input only (in_private_dir)
// and libFuzzer's own relative paths keep their meaning.
inline std::string &private_dir()
{
    static std::string dir;
    return dir;
}
inline void remove_private_dir()
{
    std::error_code ignored;
    if (!private_dir().empty())
        std::filesystem::remove_all(private_dir(), ignored);
}
inline void make_private_dir(const char *target)
{
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantor-" + target + "-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        abort();
    private_dir() = name.data();
    atexit(remove_private_dir);
}
// A file name in the private directory.
inline std::string private_file(const char *name) { return private_dir() + "/" + name; }
// The current directory is the private one for this object's lifetime.
struct in_private_dir {
    int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    in_private_dir()
    {
        if (back < 0 || chdir(private_dir().c_str()) != 0)
            abort();
    }
    ~in_private_dir()
    {
        if (fchdir(back) != 0)
            abort();
        close(back);
    }
};

inline uint16_t no_io_read(uint32_t) { return 0xFFFF; }
inline void no_io_write(uint32_t, uint16_t) {}

// Guest execution over the bus with no stop addresses; once per process (it
// builds the core's decode table), the callbacks then read what each run sets.
inline void attach_bus(execute_io_read r = no_io_read, execute_io_write w = no_io_write)
{
    static const cpu_stop none[] = {{0, CPU_STOP_END}};
    guest_bus &b = bus();
    execute_init(RAM, b.ram.data(), b.stops.data(), b.chip.data(), r, w, none);
}

} // namespace fuzz
