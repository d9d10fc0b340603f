// At most one frame queued behind the one being drawn: after each present, the frame loop waits
// until the frame before it is done. An OpenGL driver takes frames far faster than a slow
// rasteriser (Mesa's software one on a big screen) draws them; without the wait the passes run
// ahead, and Escape, a close or a signal is answered only once the queue has been drawn.
#pragma once

#include <SDL.h>

#include <cstdint>

// The OpenGL sync functions of the renderer's context and the fence put after the frame last
// presented. Empty for a renderer that finishes each frame as it presents it (SDL's software
// renderer) or bounds its own queue (Direct3D).
class FramesInFlight {
  public:
    explicit FramesInFlight(SDL_Renderer* renderer);
    FramesInFlight(const FramesInFlight&) = delete;
    FramesInFlight& operator=(const FramesInFlight&) = delete;
    FramesInFlight(FramesInFlight&&) = delete;
    FramesInFlight& operator=(FramesInFlight&&) = delete;
    ~FramesInFlight();

    // Call right after SDL_RenderPresent: puts a fence after the frame just presented, then waits
    // for the one put after the frame before it.
    void afterPresent();

  private:
    using Sync = void*;
    Sync (*fenceSync)(unsigned int condition, unsigned int flags) = nullptr;
    unsigned int (*clientWaitSync)(Sync sync, unsigned int flags, std::uint64_t timeout) = nullptr;
    void (*deleteSync)(Sync sync) = nullptr;
    // For a context without fences (OpenGL ES 2.0): all of the frame is waited for.
    void (*finish)() = nullptr;
    Sync previousFrame = nullptr;
};
