#include "x_errors.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <string>

#include "panic.hpp"

namespace {

// Written once by the handler before `errorNoted` is set; read only after it is.
XErrorEvent firstError;
std::atomic<bool> errorNoted{false};

// Called by Xlib with its display lock held: no request to the server may be made from here.
// The signature is Xlib's XErrorHandler.
// cppcheck-suppress constParameter
int noteXError(Display* /*display*/, XErrorEvent* error) {
    if (!errorNoted.load()) {
        firstError = *error;
        errorNoted.store(true);
    }
    return 0;
}

// Leaves SDL sure that `window`, which no longer exists, is hidden. SDL_DestroyWindow hides a
// window it believes shown and then waits, without a time limit, for the server's UnmapNotify:
// for a destroyed window that never comes. SDL did read the real UnmapNotify, but later events
// about the window made it believe the window shown again (reading the state of a window that is
// gone fails, and SDL takes the failure for "mapped"). So the events are read first, then one
// more UnmapNotify is put at the head of Xlib's queue and read: SDL marks the window hidden and
// gives the display mode back, and its release no longer waits.
void markWindowHidden(SDL_Window* window) {
    SDL_PumpEvents();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = info.info.x11.display;
    unmapped.xunmap.event = info.info.x11.window;
    unmapped.xunmap.window = info.info.x11.window;
    XPutBackEvent(info.info.x11.display, &unmapped);
    SDL_PumpEvents();
}

}  // namespace

void watchXErrors() {
    XSetErrorHandler(noteXError);
}

bool xErrorNoted() {
    return errorNoted.load();
}

void throwOnXError(SDL_Window* window) {
    if (!errorNoted.load()) {
        return;
    }
    // Core error texts come from Xlib's local database, not from the server.
    std::array<char, 256> buffer{};
    XGetErrorText(firstError.display, firstError.error_code, buffer.data(),
                  static_cast<int>(buffer.size()));
    const std::string text = buffer.data();
    if (firstError.error_code != BadWindow && firstError.error_code != BadDrawable) {
        throw Panic("X error: " + text);
    }
    markWindowHidden(window);
    throw Panic("the window was destroyed by another program (X error: " + text + ")");
}
