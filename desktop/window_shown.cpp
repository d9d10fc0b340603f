#include "window_shown.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "panic.hpp"

namespace {

// Stands in for the watch while the window manager's name is looked up: a check window left
// behind by a window manager that is gone is no fault of the intro's.
int ignoreXError(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// The first item of `window`'s `property`, of `type`, as raw bytes; empty when there is none.
std::string propertyBytes(Display* display, Window window, const char* property, Atom type) {
    const Atom name = XInternAtom(display, property, True);
    if (name == None) {
        return {};
    }
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(display, window, name, 0, 64, False, type, &actualType, &format, &count,
                           &remaining, &data) == Success &&
        actualType == type && data != nullptr) {
        const unsigned long size = format == 32 ? count * sizeof(long) : count * (format / 8);
        bytes.assign(reinterpret_cast<const char*>(data), size);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return bytes;
}

// The name a window manager gives itself (_NET_WM_NAME on its check window), or "".
std::string windowManagerName(Display* display) {
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    std::string name;
    const std::string check =
        propertyBytes(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.size() == sizeof(long)) {
        long checkWindow = 0;
        check.copy(reinterpret_cast<char*>(&checkWindow), sizeof checkWindow);
        name = propertyBytes(display, static_cast<Window>(checkWindow), "_NET_WM_NAME",
                             XInternAtom(display, "UTF8_STRING", False));
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return name;
}

bool mapped(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state != IsUnmapped;
}

}  // namespace

void showWithinBound(SDL_Window* window, std::chrono::seconds bound) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    const Window xWindow = info.info.x11.window;
    // What SDL would do, but with a deadline: a window manager maps the window on its request,
    // without one the server maps it at once.
    XMapRaised(display, xWindow);
    const Uint64 deadline = SDL_GetTicks64() + std::chrono::milliseconds(bound).count();
    while (!mapped(display, xWindow)) {
        if (SDL_GetTicks64() >= deadline) {
            const std::string manager = windowManagerName(display);
            throw Panic("the window was never shown: the window manager " +
                        (manager.empty() ? std::string() : "(" + manager + ") ") +
                        "did not map it within " + std::to_string(bound.count()) + " s");
        }
        SDL_Delay(10);
    }
}
