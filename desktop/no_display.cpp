#include "no_display.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "panic.hpp"

namespace {

// The device nodes whose names start with `prefix` in `folder`, sorted; none when the folder is
// missing.
std::vector<std::string> deviceNodes(const char* folder, const std::string& prefix) {
    std::vector<std::string> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) {
            nodes.push_back(entry.path().string());
        }
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// SDL says nothing when a display does not answer (it sets no error text and moves on to the next
// driver), so the report says what it tried, in SDL's order: X, Wayland, the console.
std::string whyNoConsole() {
    const std::vector<std::string> cards = deviceNodes("/dev/dri", "card");
    if (cards.empty()) {
        return "no console display (no /dev/dri/card*: no graphics device with a kernel driver)";
    }
    for (const std::string& card : cards) {
        const int descriptor = open(card.c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor >= 0) {
            close(descriptor);
            return "no console display (" + card + " opens, but SDL found no screen on it)";
        }
    }
    const std::string error = std::strerror(errno);
    return "no console display (" + cards.front() + ": " + error +
           "; run it as root or as a member of the video group)";
}

std::string whyNoDisplay() {
    const char* x = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const std::string noX = (x == nullptr || *x == '\0') ? "no X (DISPLAY is not set)"
                                                         : std::string("no X at DISPLAY=") + x;
    const std::string noWayland = (wayland == nullptr || *wayland == '\0')
                                      ? "no Wayland (WAYLAND_DISPLAY is not set)"
                                      : std::string("no Wayland at WAYLAND_DISPLAY=") + wayland;
    return "no display could be opened: " + noX + ", " + noWayland + ", " + whyNoConsole();
}

bool hasEscapeKey(int descriptor) {
    std::array<unsigned char, KEY_MAX / 8 + 1> keys{};
    if (ioctl(descriptor, EVIOCGBIT(EV_KEY, keys.size()), keys.data()) < 0) {
        return false;
    }
    return (keys[KEY_ESC / 8] & (1U << (KEY_ESC % 8))) != 0;
}

// On the console SDL reads keys from the kernel's event devices, which only root and the input
// group may read: without one, the scene would take the screen and Escape could never end it.
void refuseConsoleWithoutKeyboard() {
    const std::vector<std::string> devices = deviceNodes("/dev/input", "event");
    bool anyReadable = false;
    for (const std::string& device : devices) {
        const int descriptor = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            continue;
        }
        anyReadable = true;
        const bool keyboard = hasEscapeKey(descriptor);
        close(descriptor);
        if (keyboard) {
            return;
        }
    }
    if (devices.empty()) {
        throw Panic(
            "no keyboard on the console to end the intro with: /dev/input has no event "
            "devices");
    }
    if (!anyReadable) {
        throw Panic(
            "the console's keyboard cannot be read, so Escape could not end the intro: "
            "no /dev/input/event* is readable; run it as root or as a member of the "
            "input group");
    }
    throw Panic(
        "no keyboard on the console to end the intro with: no readable "
        "/dev/input/event* has an Escape key");
}

// SDL opens EGL and OpenGL ES only when it makes the window, and then says no more than "EGL not
// initialized"; the package recommends them, and a bare install may have left them out. They stay
// loaded, for SDL to find as they are: closing them would run their teardown before SDL's start.
void refuseConsoleWithoutEgl() {
    for (const char* library : {"libEGL.so.1", "libGLESv2.so.2"}) {
        if (dlopen(library, RTLD_NOW | RTLD_LOCAL) == nullptr) {
            throw Panic(std::string("the console's display needs EGL, OpenGL ES and Mesa's "
                                    "drivers, and ") +
                        library +
                        " is missing; install the packages libegl1, libgles2, libgl1-mesa-dri "
                        "and libgbm1");
        }
    }
}

}  // namespace

void refuseInvisibleDisplay() {
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver == "KMSDRM") {
        refuseConsoleWithoutKeyboard();
        refuseConsoleWithoutEgl();
        // SDL would try desktop OpenGL first; where that fails (no libGL, as the package does not
        // need it) the OpenGL ES renderer it falls back to was seen drawing only black on the
        // console. The console's own API is asked for at once; SDL_RENDER_DRIVER still wins.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
        return;
    }
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool chosen = named != nullptr && *named != '\0';
    if (!chosen && (driver == "offscreen" || driver == "dummy")) {
        throw Panic(whyNoDisplay());
    }
}
