// Host time for the benchmarks: a microsecond clock and the median time of a call.
#pragma once

#include <algorithm>
#include <vector>

// Microseconds on the steady clock.
double now_us();

// The median of `rounds` timings of `calls` calls of f(i) each, in microseconds a call.
template <typename F> double per_call(int rounds, int calls, F f)
{
    std::vector<double> t;
    for (int r = 0; r < rounds; r++) {
        double begin = now_us();
        for (int i = 0; i < calls; i++)
            f(i);
        t.push_back((now_us() - begin) / calls);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}
