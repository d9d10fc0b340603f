// A window manager that takes the screen and never maps a window: it redirects the root's map
// requests and drops them, as a hung or half-started one does. It names itself "Never Maps" the
// way window managers do (_NET_SUPPORTING_WM_CHECK, _NET_WM_NAME), answers resize and move
// requests, and runs until it is killed. Exits 1 when another client already manages the screen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

bool refused = false;

int noteRefusal(Display* /*display*/, XErrorEvent* error) {
    refused = refused || error->error_code == BadAccess;
    return 0;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("never-mapping window manager: cannot open the display\n", stderr);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSetErrorHandler(noteRefusal);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (refused) {
        std::fputs("never-mapping window manager: the screen is managed already\n", stderr);
        return 1;
    }
    const Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom supportingCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const char* const name = "Never Maps";
    XChangeProperty(display, check, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name),
                    static_cast<int>(std::strlen(name)));
    for (const Window window : {check, root}) {
        XChangeProperty(display, window, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    }
    XSync(display, False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            XWindowChanges changes{
                request.x,     request.y,     request.width, request.height, request.border_width,
                request.above, request.detail};
            XConfigureWindow(display, request.window, request.value_mask, &changes);
        }
        // A MapRequest is dropped: the window stays unmapped.
    }
}
