#include "private_x_server.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

#include "argument_list.hpp"
#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;

// Starts `arguments` with standard output and error discarded, DISPLAY set when given.
pid_t startProgram(const std::vector<std::string>& arguments, const std::string& display,
                   int keepOpen = -1) {
    const ArgumentList argv(arguments);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepOpen) {
                close(fd);
            }
        }
        if (!display.empty()) {
            setenv("DISPLAY", display.c_str(), 1);
        }
        execvp(argv.first(), argv.data());
        _exit(127);
    }
    return pid;
}

void stopProgram(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// Xvfb writes the display number it picked to this pipe once it accepts connections; the display
// name is that number after a colon.
std::string readDisplayName(int fd) {
    std::string name = ":";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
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
    throw std::runtime_error("Xvfb gave no display number within 30 s; is the xvfb package in?");
}

bool managed(const XConnection& x) {
    Display* display = x.display();
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const bool present =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                           &type, &format, &count, &remaining, &data) == Success &&
        count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return present;
}

// Whether the window manager maps a window it is asked to: it may claim the screen well before it
// gets to its first map request (on a fresh machine its first start does more), and an intro
// started then would end, its window not shown within 10 s.
bool mapsWindows(const XConnection& x, std::chrono::seconds bound) {
    Display* display = x.display();
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
    XSelectInput(display, probe, StructureNotifyMask);
    XMapWindow(display, probe);
    XFlush(display);
    bool mapped = false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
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

void PrivateXServer::startServer(int width, int height) {
    std::array<int, 2> pipeEnds{};
    if (pipe(pipeEnds.data()) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    server = startProgram({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                           std::to_string(width) + "x" + std::to_string(height) + "x24",
                           "-nolisten", "tcp", "-noreset"},
                          "", pipeEnds[1]);
    close(pipeEnds[1]);
    try {
        displayName = readDisplayName(pipeEnds[0]);
    } catch (...) {
        close(pipeEnds[0]);
        stopProgram(server);
        throw;
    }
    close(pipeEnds[0]);
}

void PrivateXServer::startWindowManager(const std::string& program, const XConnection& x) {
    windowManager = startProgram({program}, displayName);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!managed(x)) {
        if (std::chrono::steady_clock::now() > deadline) {
            stopProgram(windowManager);
            stopProgram(server);
            throw std::runtime_error(program +
                                     " did not manage the screen within 30 s; is it installed?");
        }
        std::this_thread::sleep_for(50ms);
    }
}

PrivateXServer::PrivateXServer(int width, int height, bool withWindowManager) {
    startServer(width, height);
    if (!withWindowManager) {
        return;
    }
    // Now and then openbox claims the screen and then maps nothing, its own start gone wrong; the
    // intro's window would then never show. A window manager that maps a probe window is kept,
    // else it is started again.
    const XConnection x(displayName.c_str());
    for (int attempt = 1;; ++attempt) {
        startWindowManager("openbox", x);
        if (mapsWindows(x, 10s)) {
            return;
        }
        stopProgram(windowManager);
        if (attempt == 5) {
            stopProgram(server);
            throw std::runtime_error("openbox claimed the screen but mapped no window, 5 times");
        }
    }
}

PrivateXServer::PrivateXServer(int width, int height, const char* program) {
    startServer(width, height);
    const XConnection x(displayName.c_str());
    startWindowManager(program, x);
}

PrivateXServer::~PrivateXServer() {
    stopProgram(windowManager);
    stopProgram(server);
}
