// Marsh Waltz as a Windows screensaver, marsh-waltz.scr, beside marsh-waltz.exe: /s full screen at
// the desktop's own mode with the cursor hidden, ended by a key, a click or a move of the mouse;
// /p HWND in a child window of the settings' preview, ended when that goes; /c or no argument a
// dialog that there is nothing to set. Always silent. What is the .scr's own: its arguments, its
// targets, its ends.
#define SDL_MAIN_HANDLED  // no SDL2main: this is the whole entry
#include <SDL.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "panic.hpp"
#include "pass_clock.hpp"
#include "run_intro.hpp"
#include "saver_options.hpp"
#include "windows_shell.hpp"

namespace {

constexpr const wchar_t* Title = L"Marsh Waltz";

// A window handle as Windows passes it on the command line.
HWND windowHandle(std::uint64_t number) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(number));
}

// Over the settings' window when Windows names one that exists.
int showSettings(HWND parent) {
    MessageBoxW(IsWindow(parent) != 0 ? parent : nullptr,
                L"Marsh Waltz has nothing to set.\n\n"
                L"It shows the marsh at dusk, the greeting and the plovers, scaled to the screen, "
                L"and plays no sound.",
                Title, MB_OK | MB_ICONINFORMATION);
    return 0;
}

// The mouse may jitter by a pixel or two by itself; a move further than this ends the show.
constexpr int MouseSlack = 4;

// Where the pointer is on the screen.
POINT pointerPlace() {
    POINT place{};
    GetCursorPos(&place);
    return place;
}

// True for the input that ends the full-screen show: a key, a click, the wheel, or the pointer
// further than the slack from `rest`, where it was when the show started. A move that Windows
// sends as a single event counts, as it does for Windows' own screensavers.
bool endsTheShow(const SDL_Event& event, POINT rest) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:
            return true;
        case SDL_MOUSEMOTION: {
            const POINT now = pointerPlace();
            return std::abs(now.x - rest.x) > MouseSlack || std::abs(now.y - rest.y) > MouseSlack;
        }
        default:
            return false;
    }
}

// The preview window belongs to the settings' process, so it cannot be drawn into as SDL takes a
// window over; a child window of it, made here, can. Windows destroys the child with its parent.
HWND makePreviewChild(HWND parent) {
    if (IsWindow(parent) == 0) {
        throw Panic("/p names no window");
    }
    auto* const instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"MarshWaltzPreview";
    RegisterClassW(&windowClass);
    RECT area{};
    GetClientRect(parent, &area);
    HWND child = CreateWindowExW(0, windowClass.lpszClassName, Title, WS_CHILD | WS_VISIBLE, 0, 0,
                                 area.right, area.bottom, parent, nullptr, instance, nullptr);
    if (child == nullptr) {
        throw Panic("cannot make a window in the preview (Windows error " +
                    std::to_string(GetLastError()) + ")");
    }
    return child;
}

// Keeps the child the size of the preview; SDL hears the resize and the scene follows it.
void followParentSize(HWND parent, HWND child) {
    RECT wanted{};
    RECT now{};
    GetClientRect(parent, &wanted);
    GetClientRect(child, &now);
    if (wanted.right != now.right || wanted.bottom != now.bottom) {
        MoveWindow(child, 0, 0, wanted.right, wanted.bottom, TRUE);
    }
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    const ScrRequest request =
        readScrArguments(std::vector<std::string_view>(argv + 1, argv + argc));
    if (request.error.empty() && request.mode == ScrMode::Settings) {
        return showSettings(windowHandle(request.window));
    }
    const bool preview = request.mode == ScrMode::Preview;
    auto* const parent = windowHandle(request.window);
    HWND child = nullptr;
    POINT rest{};
    PassPace pace;

    Edition scr;
    scr.report = reportWhereSeen;
    scr.setUp.music = false;
    scr.setUp.target = preview ? Target::ForeignWindow : Target::FullScreenDesktopMode;
    std::string childFailure;
    if (request.error.empty() && preview) {
        try {
            child = makePreviewChild(parent);
            scr.setUp.foreignWindow = child;
        } catch (const Panic& failure) {
            childFailure = failure.what();
        }
    }
    scr.beforeSetUp = [&](ReleaseList& /*releases*/) {
        if (!request.error.empty()) {
            throw Panic(request.error);
        }
        if (!childFailure.empty()) {
            throw Panic(childFailure);
        }
        enterProgramFolder();
        // The show keeps the desktop's mode and stays up when another window takes the focus.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    };
    scr.afterSetUp = [&](const Scene& scene, ReleaseList& /*releases*/) {
        rest = pointerPlace();
        startPace(pace, scene.renderer);
    };
    scr.onEvent = [&](const SDL_Event& event) { return preview || !endsTheShow(event, rest); };
    scr.afterPass = [&](const Scene& /*scene*/) {
        if (preview) {
            if (IsWindow(parent) == 0 || IsWindow(child) == 0) {
                return false;
            }
            followParentSize(parent, child);
        }
        keepPace(pace);
        return true;
    };
    return runIntro(scr);
}
