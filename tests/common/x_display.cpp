/*
 * Talks to the X server through Xlib, each function borrowing the Display that an XConnection
 * opens and closes. Window search and screenshots start from the root window, and the close
 * request goes out as an event; key presses take another way, through an xdotool process. Opening
 * a connection also replaces Xlib's error handler, so a request that fails on a vanished window no
 * longer ends the process and has to be noticed by its return value.
 */
#include "x_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <bit>
#include <chrono>
#include <stdexcept>

#include "child_process.hpp"

namespace {

// A window can vanish between being found and being used; Xlib's default handler would end the
// test process for that.
int ignoreError(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

}  // namespace

XConnection::XConnection(const char* name) : connection(XOpenDisplay(name)) {
    // Xlib keeps one error handler for the whole process, so this covers every connection, not
    // just the one being opened.
    XSetErrorHandler(ignoreError);
    if (connection == nullptr) {
        // A constructor that throws gets no destructor call, so XCloseDisplay is never handed this
        // null connection.
        throw std::runtime_error(std::string("cannot open the X display ") +
                                 (name != nullptr ? name : "named by DISPLAY"));
    }
}

XConnection::~XConnection() {
    XCloseDisplay(connection);
}

namespace {

std::string textProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length 256 counts 32-bit units, so at most 1024 bytes of a title are read.
    if (XGetWindowProperty(display, window, property, 0, 256, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success ||
        data == nullptr) {
        return "";
    }
    // Text comes as format 8, where count is in bytes; for formats 16 and 32 it counts larger
    // items. The copy has to be made before XFree releases Xlib's buffer.
    std::string text = format == 8 ? std::string(reinterpret_cast<char*>(data), count) : "";
    XFree(data);
    return text;
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

}  // namespace

std::optional<Window> findViewableWindow(const XConnection& x, const std::string& title) {
    Display* display = x.display();
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Lists the root's direct children only, from the bottom of the stack to the top, so of
    // several matching windows the lowest is returned.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        const bool titled = textProperty(display, children[i], netWmName) == title ||
                            textProperty(display, children[i], XA_WM_NAME) == title;
        if (titled && viewable(display, children[i])) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

void sendDeleteWindow(const XConnection& x, Window window) {
    Display* display = x.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request in Xlib's buffer; without the flush it could stay there
    // while the caller waits for the window to close.
    XFlush(display);
}

Screenshot takeScreenshot(const XConnection& x) {
    Display* display = x.display();
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("cannot read the screen");
    }
    // Each mask says where a channel lies in the server's pixel value.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        // For example, pixel 0x123456 with mask 0x00FF00 leaves 0x3400; countr_zero gives 8, and
        // the shift yields 0x34.
        return static_cast<std::uint32_t>((pixel & mask) >> std::countr_zero(mask)) & 0xFF;
    };
    Screenshot screenshot{attributes.width, attributes.height, {}};
    screenshot.pixels.reserve(static_cast<std::size_t>(attributes.width) * attributes.height);
    for (int row = 0; row < attributes.height; ++row) {
        for (int column = 0; column < attributes.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            screenshot.pixels.push_back(channel(pixel, image->red_mask) << 16 |
                                        channel(pixel, image->green_mask) << 8 |
                                        channel(pixel, image->blue_mask));
        }
    }
    // Frees the pixel data along with the image, so it has to follow the last XGetPixel.
    XDestroyImage(image);
    return screenshot;
}

void pressKey(const char* key, const std::string& display) {
    Environment environment;
    // An empty name adds no DISPLAY entry, leaving the choice to the environment xdotool is run
    // with.
    if (!display.empty()) {
        environment["DISPLAY"] = display;
    }
    const Ended ended = run({"xdotool", "key", key}, ".", environment, std::chrono::seconds(10));
    if (ended.status != 0) {
        throw std::runtime_error(std::string("xdotool failed to press ") + key + ": " +
                                 ended.standardError);
    }
}
