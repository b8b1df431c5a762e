// kill -9 in the middle of a whole-or-nothing write: the writer is killed the moment the
// temp file of the write ("NAME.XXXXXX.tmp" beside NAME) appears, which inotify tells at
// its creation, that is while the write is under way.
#pragma once

#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

// Watches `dir`, calls `begin` (which sets the write going; false: it could not), and
// kills `pid` with SIGKILL once a temp for `name` is created there. The temp's name, ""
// when none appeared within `guard_polls` empty polls of 100 ms (a guard against a hung
// writer only). The caller reaps the process.
inline std::string kill_at_temp(const std::string &dir, const std::string &name, pid_t pid,
                                const std::function<bool()> &begin, int guard_polls)
{
    int in = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (in < 0 || inotify_add_watch(in, dir.c_str(), IN_CREATE) < 0) {
        if (in >= 0)
            close(in);
        return "";
    }
    std::string temp;
    if (begin())
        for (int polls = 0; temp.empty() && polls < guard_polls; polls++) {
            pollfd p{in, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            ssize_t n = read(in, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const inotify_event *e = (const inotify_event *)(buffer + at);
                std::string entry = e->len ? e->name : "";
                if (temp.empty() && entry.rfind(name + ".", 0) == 0 && entry.size() > name.size() + 4 &&
                    entry.compare(entry.size() - 4, 4, ".tmp") == 0) {
                    kill(pid, SIGKILL);
                    temp = entry;
                }
                at += (ssize_t)(sizeof(inotify_event) + e->len);
            }
        }
    close(in);
    return temp;
}
