// Marsh Waltz: set up, run the frame loop until Escape or a quit event, tear down.
#include <cstdio>
#include <exception>
#include <string>

#include "frame_loop.hpp"
#include "greeting.hpp"
#include "panic.hpp"
#include "release_list.hpp"
#include "startup.hpp"

int main() {
    try {
        const std::string msg = lowerText(GreetingText);
        // Declared inside the try block so that it runs its releases before the report.
        ReleaseList releases;
        const Scene scene = setUp(releases);
        runFrameLoop(scene, msg);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "panic: %s\n", failure.what());
        return 2;
    }
    return 0;
}
