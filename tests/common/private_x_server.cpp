#include "private_x_server.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;

// Xvfb writes the display number it picked to this pipe once it accepts connections; the display
// name is that number after a colon.
std::string readDisplayName(int fd) {
    std::string name = ":";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0) {
            continue;
        }
        char byte = 0;
        if (read(fd, &byte, 1) != 1) {
            break;
        }
        if (byte == '\n') {
            return name;
        }
        name += byte;
    }
    throw std::runtime_error("Xvfb gave no display number within 20 s; is the xvfb package in?");
}

Atom supportingCheck(Display* display) {
    return XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
}

bool managed(const XConnection& x) {
    Display* display = x.display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const bool present = XGetWindowProperty(display, DefaultRootWindow(display),
                                            supportingCheck(display), 0, 1, False, AnyPropertyType,
                                            &type, &format, &count, &remaining, &data) == Success &&
                         count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return present;
}

// Starts `program` as the window manager and waits up to `bound` until it manages the screen.
Child startWindowManager(const std::string& program, const XConnection& x,
                         const std::string& display, std::chrono::seconds bound = 30s) {
    Child manager = start({program}, {.environment = {{"DISPLAY", display}}});
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!managed(x)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error(program + " did not manage the screen within " +
                                     std::to_string(bound.count()) + " s; is it installed?");
        }
        std::this_thread::sleep_for(50ms);
    }
    return manager;
}

// Whether the window manager maps a window it is asked to within `bound`. openbox claims the
// screen before its start is over, and a map request that comes in the meantime goes unanswered
// for good (in most starts: openbox then sat idle for the 10 s the probe waited, and each start
// again did the same up to five times): the request is made again every quarter second.
bool mapsWindows(const XConnection& x, std::chrono::seconds bound) {
    Display* display = x.display();
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
    XSelectInput(display, probe, StructureNotifyMask);
    bool mapped = false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto askAgainAt = std::chrono::steady_clock::now();
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() >= askAgainAt) {
            XMapWindow(display, probe);
            XFlush(display);
            askAgainAt += 250ms;
        }
        XEvent event;
        if (XCheckTypedWindowEvent(display, probe, MapNotify, &event)) {
            mapped = true;
        } else {
            std::this_thread::sleep_for(50ms);
        }
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return mapped;
}

}  // namespace

Child startOpenboxThatMaps(const XConnection& x, const std::string& display) {
    // All the starts together within a minute, so that a test on a private server keeps within
    // its own bound.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(
            deadline - std::chrono::steady_clock::now());
        if (left < 15s) {
            break;
        }
        Child openbox = startWindowManager("openbox", x, display, left - 10s);
        if (mapsWindows(x, 10s)) {
            return openbox;
        }
        std::clog << "openbox mapped no probe window within 10 s; starting it again\n";
        stop(openbox);
        // Its claim on the screen taken back, so that the next probe is not mapped without it.
        Display* connection = x.display();
        XDeleteProperty(connection, DefaultRootWindow(connection), supportingCheck(connection));
        XSync(connection, False);
    }
    throw std::runtime_error("openbox claimed the screen but mapped no window within 60 s");
}

void PrivateXServer::startServer(int width, int height) {
    std::array<int, 2> pipeEnds{};
    if (pipe(pipeEnds.data()) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    // The write end is the server's alone once it runs: a server that ends closes the pipe.
    try {
        server = start({"Xvfb", "-displayfd", "3", "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                        "tcp", "-noreset"},
                       {.descriptor3 = pipeEnds[1]});
    } catch (...) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw;
    }
    close(pipeEnds[1]);
    try {
        displayName = readDisplayName(pipeEnds[0]);
    } catch (...) {
        close(pipeEnds[0]);
        throw;
    }
    close(pipeEnds[0]);
}

PrivateXServer::PrivateXServer(int width, int height, bool withWindowManager) {
    startServer(width, height);
    if (withWindowManager) {
        windowManager = startOpenboxThatMaps(XConnection(displayName.c_str()), displayName);
    }
}

PrivateXServer::PrivateXServer(int width, int height, const char* program) {
    startServer(width, height);
    windowManager = startWindowManager(program, XConnection(displayName.c_str()), displayName);
}

PrivateXServer::~PrivateXServer() {
    stop(windowManager);
    stop(server);
}
