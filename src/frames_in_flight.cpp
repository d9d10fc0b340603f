#include "frames_in_flight.hpp"

#include <string_view>

namespace {

// OpenGL's values, spelled out: the core includes no OpenGL header, which differs by edition.
constexpr unsigned int SyncGpuCommandsComplete = 0x9117;
constexpr unsigned int SyncFlushCommandsBit = 0x1;
constexpr unsigned int TimeoutExpired = 0x911B;
constexpr std::uint64_t OneSecond = 1'000'000'000;

template <typename Function>
void load(Function& function, const char* name) {
    function = reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

}  // namespace

FramesInFlight::FramesInFlight(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) {
        return;
    }
    const std::string_view name = info.name;
    if (name != "opengl" && name != "opengles2" && name != "opengles") {
        return;
    }
    load(finish, "glFinish");
    if (name != "opengles") {
        load(fenceSync, "glFenceSync");
        load(clientWaitSync, "glClientWaitSync");
        load(deleteSync, "glDeleteSync");
    }
    if (!fenceSync || !clientWaitSync || !deleteSync) {
        fenceSync = nullptr;
    }
}

FramesInFlight::~FramesInFlight() {
    if (previousFrame != nullptr) {
        deleteSync(previousFrame);
    }
}

void FramesInFlight::afterPresent() {
    Sync frame = fenceSync ? fenceSync(SyncGpuCommandsComplete, 0) : nullptr;
    if (frame == nullptr) {
        // No fences in this context (OpenGL ES 2.0 may have none): the whole frame is waited for.
        fenceSync = nullptr;
        if (finish) {
            finish();
        }
        return;
    }
    if (previousFrame != nullptr) {
        // Flushing makes sure the fence is reached at all; a frame that takes more than a second
        // is waited for a second at a time.
        while (clientWaitSync(previousFrame, SyncFlushCommandsBit, OneSecond) == TimeoutExpired) {
        }
        deleteSync(previousFrame);
    }
    previousFrame = frame;
}
