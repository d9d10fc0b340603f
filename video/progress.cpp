/*
 * Prints the video's progress and closing line to standard error, with rates averaged since the
 * Progress was built. update() may be called after every frame, as it limits its own printing.
 */
#include "progress.hpp"

#include <unistd.h>

#include <cstdio>

Progress::Progress(std::int64_t total) : total(total), onTerminal(isatty(STDERR_FILENO) != 0) {}

double Progress::framesPerSecond(std::int64_t done) const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
}

void Progress::update(std::int64_t done) {
    const auto now = std::chrono::steady_clock::now();
    // The last frame is shown even within 250 ms of the line before.
    if (!onTerminal || (now - shown < std::chrono::milliseconds(250) && done < total)) {
        return;
    }
    shown = now;
    const double rate = framesPerSecond(done);
    // 600 of 3600 frames after 10 s make 60 frames/s and 50 s left.
    const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0.0;
    // The blanks at the end cover what a longer line before it left behind.
    std::fprintf(stderr, "\rvideo: frame %lld of %lld, %.1f frames/s, %.0f s left   ",
                 static_cast<long long>(done), static_cast<long long>(total), rate, left);
    std::fflush(stderr);
}

void Progress::end(std::int64_t done, const std::string& what) const {
    if (onTerminal) {
        std::fputs("\r\033[K", stderr);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "video: %s: %lld frames in %.1f s, %.1f frames/s\n", what.c_str(),
                 static_cast<long long>(done), seconds, framesPerSecond(done));
}
