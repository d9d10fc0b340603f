// Marsh Waltz as a screensaver hack for X11 (XScreenSaver, xfce4-screensaver, mate-screensaver):
// the scene drawn into the window it is given, scaled with bars, silent unless --music. What is
// the hack's own: its options, its target, its pace, its data found from its own path, and its
// end (SIGTERM, SIGINT, its window destroyed).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "no_display.hpp"
#include "panic.hpp"
#include "pass_clock.hpp"
#include "run_intro.hpp"
#include "saver_options.hpp"
#include "x_errors.hpp"

namespace {

constexpr const char* Usage =
    "usage: marsh-waltz [--window | --root | --window-id ID] [--music]\n"
    "       marsh-waltz --help | --version\n"
    "Marsh Waltz as a screensaver hack for X11: the scene scaled into the window it is given,\n"
    "silent unless asked. XScreenSaver, xfce4-screensaver and mate-screensaver start it.\n"
    "  --window        a window of its own (the default, for trying it)\n"
    "  --root          the root window\n"
    "  --window-id ID  the window ID, decimal or 0x hexadecimal; XSCREENSAVER_WINDOW names one\n"
    "                  the same way\n"
    "  --music         play the waltz (silent without it)\n"
    "  --help          this text\n"
    "  --version       the name and the version\n"
    "The manual: README.md of Marsh Waltz, \"As a screensaver\".\n";

// Set by a signal; read after each pass. Lock-free, so safe in a handler.
std::atomic<bool> endRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void requestEnd(int /*signal*/) {
    endRequested.store(true);
}

// The daemon ends a hack with SIGTERM, a terminal with SIGINT or SIGHUP: each ends it with 0.
// A signal the parent ignores (a shell's background job and SIGINT) stays ignored. SDL keeps its
// own handlers out, as these are no longer the default ones.
void endOnSignals() {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        if (action.sa_handler == SIG_IGN) {
            continue;
        }
        action = {};
        action.sa_handler = requestEnd;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

// The daemon starts the hack from its own folder: the resources are found from the program's own
// path, as the installed launcher finds them, at SAVER_DATA_FROM_PROGRAM (relative to the
// program's folder unless absolute).
void enterDataFolder() {
    std::error_code failure;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) {
        throw Panic("the screensaver cannot find its own path: " + failure.message());
    }
    const std::filesystem::path data = program.parent_path() / SAVER_DATA_FROM_PROGRAM;
    std::filesystem::current_path(data, failure);
    if (failure) {
        throw Panic("the screensaver cannot enter its data folder " + data.string() + ": " +
                    failure.message());
    }
}

// The root window of the display SDL will open, found before SDL opens it; 0 when no display
// answers (SDL then reports that itself).
std::uint64_t rootWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 0;
    }
    const Window root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}

// A window id that names no window is said plainly, not left to fail later as the renderer.
void requireWindow(std::uint64_t window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;  // SDL says that no display answers
    }
    // The failure is expected here, so it is answered by a handler that only lets it pass.
    const auto previous =
        XSetErrorHandler([](Display* /*display*/, XErrorEvent* /*error*/) { return 0; });
    XWindowAttributes attributes{};
    const Status found = XGetWindowAttributes(display, window, &attributes);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (found == 0) {
        std::ostringstream text;
        text << "no window 0x" << std::hex << window << " on the display";
        throw Panic(text.str());
    }
}

// True for the DestroyNotify of `window`, which SDL passes on only as a window manager's event.
bool destroys(const SDL_Event& event, Window window) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& xEvent = event.syswm.msg->msg.x11.event;
    return xEvent.type == DestroyNotify && xEvent.xdestroywindow.window == window;
}

// SDL selects no events on a foreign window. Its connection is made to hear the window's
// structure too: a resize then reaches the renderer (the scene follows it), and its destruction
// reaches the passes as a window manager's event. The events selected before (SDL's own on the
// root) stay. Gives the window followed, or 0 when it is gone already (the X error noted says so
// after the first pass).
Window followForeignWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        throw Panic(std::string("the window is not an X11 window: ") + SDL_GetError());
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) {
        return 0;
    }
    XSelectInput(info.info.x11.display, info.info.x11.window,
                 attributes.your_event_mask | StructureNotifyMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return info.info.x11.window;
}

}  // namespace

int main(int argc, char** argv) {
    endOnSignals();
    watchXErrors();
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const HackOptions options = readHackOptions(arguments, std::getenv("XSCREENSAVER_WINDOW"));
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("marsh-waltz (the Marsh Waltz screensaver hack) " MARSH_WALTZ_VERSION);
        return 0;
    }
    std::uint64_t window = options.window;
    if (options.error.empty() && options.place == HackPlace::Root) {
        window = rootWindow();
    }
    const bool foreign = options.place != HackPlace::OwnWindow && window != 0;
    PassPace pace;
    // The foreign window whose DestroyNotify ends the run, once it is followed.
    Window watchedWindow = 0;
    bool windowDestroyed = false;
    bool xErrorWaited = false;

    Edition hack;
    hack.setUp = {
        .target = foreign ? Target::ForeignWindow : Target::ResizableWindow,
        // An X Window id is carried as the pointer-sized handle SDL takes.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        .foreignWindow = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(window)),
        .music = options.music,
        .afterSdlStarted = refuseInvisibleDisplay,
    };
    hack.beforeSetUp = [&](ReleaseList& /*releases*/) {
        if (!options.error.empty()) {
            throw Panic(options.error);
        }
        if (foreign) {
            requireWindow(window);
        }
        enterDataFolder();
        // SDL holds the screensaver off by default, and the daemon's helper answers that by
        // ending the saver. The software renderer draws straight into the window: an OpenGL
        // framebuffer behind it may fail on the saver window's visual.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    };
    hack.afterSetUp = [&](const Scene& scene, ReleaseList& /*releases*/) {
        // Again, in place of the handler SDL put in during set-up.
        watchXErrors();
        if (foreign) {
            watchedWindow = followForeignWindow(SDL_RenderGetWindow(scene.renderer));
        }
        startPace(pace, scene.renderer);
    };
    hack.onEvent = [&](const SDL_Event& event) {
        windowDestroyed = windowDestroyed || (watchedWindow != 0 && destroys(event, watchedWindow));
        return !windowDestroyed;
    };
    hack.afterPass = [&](const Scene& scene) {
        if (windowDestroyed || endRequested.load()) {
            return false;
        }
        // An X error waits one pass: when it comes of the window being destroyed, the window's
        // DestroyNotify, read before it, reaches the next pass's events, and the run ends as its
        // owner meant rather than as a failure.
        if (xErrorNoted() && !xErrorWaited) {
            xErrorWaited = true;
        } else {
            throwOnXError(SDL_RenderGetWindow(scene.renderer));
        }
        keepPace(pace);
        return !endRequested.load();
    };
    return runIntro(hack);
}
