// Start-up: brings up SDL, SDL_image and SDL_mixer, the target the scene is drawn on, the three
// textures and the looping music, pushing the release of each step onto the caller's list.
#pragma once

#include <SDL.h>

#include <functional>
#include <vector>

#include "release_list.hpp"

// Where the scene is drawn; each edition picks its own.
enum class Target {
    // The desktop and Windows: a window full screen with the display switched to 1920 x 1080,
    // paced by vsync, the pointer hidden.
    FullScreenModeSwitch,
    // The browser: a 1920 x 1080 canvas that the page itself scales and takes full screen for.
    BrowserCanvas,
    // The video: SDL's software renderer on a 1920 x 1080 surface in memory, no window, no vsync,
    // so that passes run as fast as they are drawn.
    OffscreenSurface,
    // The screensaver: a window some other program made (SetUpChoices::foreignWindow), drawn into
    // at its own size, the scene scaled with bars. Its visual may have no OpenGL: then SDL's
    // software renderer draws, without vsync.
    ForeignWindow,
    // The screensaver tried by hand: a window of its own at half the scene's size, resizable.
    ResizableWindow,
    // The Windows screensaver: as FullScreenModeSwitch, but at the desktop's own mode, never
    // switching it.
    FullScreenDesktopMode,
};

struct SetUpChoices {
    Target target = Target::FullScreenModeSwitch;
    // The native handle of the foreign window (an X Window id, an HWND), for ForeignWindow.
    const void* foreignWindow = nullptr;
    // False: no audio device, no mixer, no music (the screensaver is silent unless asked).
    bool music = true;
    // Runs right after SDL has started; may throw a Panic (the desktop refuses a display that
    // shows nothing there).
    std::function<void()> afterSdlStarted = [] {};
    // Runs once the audio device is open, before the music starts (the video listens to the mix
    // from here). May throw a Panic.
    std::function<void()> afterAudioOpened = [] {};
    // Runs once the window is open, before its renderer is made (the browser makes its WebGL
    // context in between). May throw a Panic.
    std::function<void()> afterWindowOpened = [] {};
    // Shows the full-screen window, still hidden once its renderer is made, before SDL shows it:
    // SDL may wait for the window to be shown without a time limit, and the desktop bounds that
    // wait here. May throw a Panic.
    std::function<void(SDL_Window*)> beforeWindowShown = [](SDL_Window*) {};
};

// What the frame loop needs from set-up; every handle stays owned by the release list.
struct Scene {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* backgroundTexture = nullptr;
    SDL_Texture* fontTexture = nullptr;
    SDL_Texture* spriteTexture = nullptr;
    // The drawn frame, for an offscreen target; null on a window.
    SDL_Surface* offscreen = nullptr;
};

// One step of set-up: starting a library, opening the target, loading one file. Throws a Panic
// if it fails, saying which step; the releases pushed so far stay on the list.
using SetUpStep = std::function<void()>;

// Set-up as its steps in order, filling `scene` as they run. Each refers to `releases`, `scene`
// and what the steps before it made, so all three must outlive it. The lifecycle (lifecycle.hpp)
// runs them one at a time: the browser one per task, so that its page keeps answering while it
// prepares.
std::vector<SetUpStep> setUpSteps(ReleaseList& releases, const SetUpChoices& choices, Scene& scene);
