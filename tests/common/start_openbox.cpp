// start-openbox: starts openbox on the display in DISPLAY, started again until it maps a probe
// window (tests/common/private_x_server.hpp says why), prints its process id and leaves it
// running, for a shell test to end. Exits 1, saying why, when openbox never maps.
#include <iostream>
#include <stdexcept>

#include "private_x_server.hpp"
#include "x_display.hpp"

int main() {
    try {
        const XConnection x;
        Child openbox = startOpenboxThatMaps(x, DisplayString(x.display()));
        std::cout << leaveRunning(openbox) << "\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "start-openbox: " << failure.what() << "\n";
        return 1;
    }
}
