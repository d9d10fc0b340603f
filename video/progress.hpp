// How far the video is: on a terminal a line that keeps itself up to date (frames done, frames a
// second, time left); elsewhere one line at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct Progress {
    std::int64_t total;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown{};
    bool onTerminal;

    explicit Progress(std::int64_t total);
    // After frame `done` has been handed to the encoder.
    void update(std::int64_t done);
    // The closing line: what was made, how fast.
    void end(std::int64_t done, const std::string& what) const;
    double framesPerSecond(std::int64_t done) const;
};
