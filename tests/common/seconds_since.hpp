// How long ago something began, in seconds: what the tests print and bound their waits by.
#pragma once

#include <chrono>

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
