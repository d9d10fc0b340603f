// Preloaded into the intro by bench/startup.sh: when the first SDL_RenderPresent returns, writes
// the wall-clock time in nanoseconds to the file named by MARSH_WALTZ_PRESENT_PROBE.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using PresentFunction = void (*)(SDL_Renderer*);

long long wallClockNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto RealPresent =
        reinterpret_cast<PresentFunction>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    static bool firstDone = false;
    RealPresent(renderer);
    if (firstDone) {
        return;
    }
    firstDone = true;
    const long long presentedAt = wallClockNanoseconds();
    if (const char* path = std::getenv("MARSH_WALTZ_PRESENT_PROBE")) {
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%lld\n", presentedAt);
            std::fclose(file);
        }
    }
}
