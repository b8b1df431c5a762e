// The benchmarks' clock.
#include "support/timing.h"

#include <chrono>

// Uses the steady clock, so setting the system time distorts no difference.
double now_us()
{
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}
