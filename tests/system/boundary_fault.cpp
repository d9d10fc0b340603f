// Preloaded into the real intro: makes one named library call fail, as a broken system would, and
// writes every release the intro makes to a log, one line each, in the order they happen.
//
// Settings, all read from the environment:
//   BOUNDARY_FAULT          the call that fails: SDL_CreateWindow, SDL_CreateRenderer, IMG_Init,
//                           Mix_Init or Mix_PlayMusic
//   BOUNDARY_FAULT_RESULT   what IMG_Init or Mix_Init return instead (default 0)
//   BOUNDARY_FAULT_ERROR    SDL's error text at the failure (empty when set to nothing)
//   BOUNDARY_RELEASE_LOG    the log of releases
//   BOUNDARY_RELEASE_ERROR  error text each release leaves behind, as a failing release would
//   BOUNDARY_QUIT_AT_ONCE   queue a quit event as soon as the music plays
// Only calls made by the intro's own code count; SDL's calls among its own libraries pass through.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct CodeRange {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// The executable's code segments; the first object dl_iterate_phdr reports is the program itself.
struct ProgramCode {
    std::array<CodeRange, 8> ranges{};
    int count = 0;
};

ProgramCode findProgramCode() {
    ProgramCode code;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& found = *static_cast<ProgramCode*>(data);
            for (int i = 0; i < info->dlpi_phnum && found.count < 8; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
                    const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
                    found.ranges[found.count++] = {begin, begin + header.p_memsz};
                }
            }
            return 1;  // the first object only
        },
        &code);
    return code;
}

bool calledByProgram(const void* returnAddress) {
    static const ProgramCode Code = findProgramCode();
    const auto address = reinterpret_cast<std::uintptr_t>(returnAddress);
    for (int i = 0; i < Code.count; ++i) {
        if (address >= Code.ranges[i].begin && address < Code.ranges[i].end) {
            return true;
        }
    }
    return false;
}

template <typename Function>
Function* realFunction(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool faultIs(const char* call) {
    const char* fault = std::getenv("BOUNDARY_FAULT");
    return fault != nullptr && std::strcmp(fault, call) == 0;
}

int faultResult() {
    const char* result = std::getenv("BOUNDARY_FAULT_RESULT");
    return result != nullptr ? std::atoi(result) : 0;
}

void setErrorText(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr) {
        return;
    }
    if (*text == '\0') {
        SDL_ClearError();
    } else {
        SDL_SetError("%s", text);
    }
}

void logRelease(const std::string& release) {
    const char* path = std::getenv("BOUNDARY_RELEASE_LOG");
    if (path == nullptr) {
        return;
    }
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (file < 0) {
        return;
    }
    const std::string line = release + "\n";
    [[maybe_unused]] const ssize_t written = write(file, line.data(), line.size());
    close(file);
}

// Textures are told apart by the order the intro made them in, counting from 1.
std::array<SDL_Texture*, 16> texturesMade{};
int textureCount = 0;

std::string textureName(const SDL_Texture* texture) {
    for (int i = 0; i < textureCount; ++i) {
        if (texturesMade[i] == texture) {
            return "texture " + std::to_string(i + 1);
        }
    }
    return "unknown texture";
}

}  // namespace

// Set-up calls that can be made to fail.

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    if (faultIs("SDL_CreateWindow") && calledByProgram(__builtin_return_address(0))) {
        setErrorText("BOUNDARY_FAULT_ERROR");
        return nullptr;
    }
    return realFunction<decltype(SDL_CreateWindow)>("SDL_CreateWindow")(title, x, y, w, h, flags);
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    if (faultIs("SDL_CreateRenderer") && calledByProgram(__builtin_return_address(0))) {
        setErrorText("BOUNDARY_FAULT_ERROR");
        return nullptr;
    }
    return realFunction<decltype(SDL_CreateRenderer)>("SDL_CreateRenderer")(window, index, flags);
}

int IMG_Init(int flags) {
    if (faultIs("IMG_Init") && calledByProgram(__builtin_return_address(0))) {
        setErrorText("BOUNDARY_FAULT_ERROR");
        return faultResult();
    }
    return realFunction<decltype(IMG_Init)>("IMG_Init")(flags);
}

int Mix_Init(int flags) {
    if (faultIs("Mix_Init") && calledByProgram(__builtin_return_address(0))) {
        setErrorText("BOUNDARY_FAULT_ERROR");
        return faultResult();
    }
    return realFunction<decltype(Mix_Init)>("Mix_Init")(flags);
}

int Mix_PlayMusic(Mix_Music* music, int loops) {
    const bool fromProgram = calledByProgram(__builtin_return_address(0));
    if (faultIs("Mix_PlayMusic") && fromProgram) {
        setErrorText("BOUNDARY_FAULT_ERROR");
        return -1;
    }
    const int result = realFunction<decltype(Mix_PlayMusic)>("Mix_PlayMusic")(music, loops);
    if (fromProgram && result == 0 && std::getenv("BOUNDARY_QUIT_AT_ONCE") != nullptr) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return result;
}

SDL_Texture* SDL_CreateTextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface) {
    SDL_Texture* texture = realFunction<decltype(SDL_CreateTextureFromSurface)>(
        "SDL_CreateTextureFromSurface")(renderer, surface);
    if (texture != nullptr && calledByProgram(__builtin_return_address(0)) &&
        textureCount < static_cast<int>(texturesMade.size())) {
        texturesMade[textureCount++] = texture;
    }
    return texture;
}

// Releases: logged before they run, each leaving the release error text behind afterwards.

namespace {

template <typename Function, typename... Arguments>
void release(const void* returnAddress, const char* name, const std::string& entry,
             Arguments... arguments) {
    const bool fromProgram = calledByProgram(returnAddress);
    if (fromProgram) {
        logRelease(entry);
    }
    realFunction<Function>(name)(arguments...);
    if (fromProgram) {
        setErrorText("BOUNDARY_RELEASE_ERROR");
    }
}

}  // namespace

void Mix_FreeMusic(Mix_Music* music) {
    release<decltype(Mix_FreeMusic)>(__builtin_return_address(0), "Mix_FreeMusic", "Mix_FreeMusic",
                                     music);
}

void SDL_DestroyTexture(SDL_Texture* texture) {
    release<decltype(SDL_DestroyTexture)>(__builtin_return_address(0), "SDL_DestroyTexture",
                                          "SDL_DestroyTexture " + textureName(texture), texture);
}

void SDL_DestroyRenderer(SDL_Renderer* renderer) {
    release<decltype(SDL_DestroyRenderer)>(__builtin_return_address(0), "SDL_DestroyRenderer",
                                           "SDL_DestroyRenderer", renderer);
}

void SDL_DestroyWindow(SDL_Window* window) {
    release<decltype(SDL_DestroyWindow)>(__builtin_return_address(0), "SDL_DestroyWindow",
                                         "SDL_DestroyWindow", window);
}

void Mix_Quit() {
    release<decltype(Mix_Quit)>(__builtin_return_address(0), "Mix_Quit", "Mix_Quit");
}

void Mix_CloseAudio() {
    release<decltype(Mix_CloseAudio)>(__builtin_return_address(0), "Mix_CloseAudio",
                                      "Mix_CloseAudio");
}

void IMG_Quit() {
    release<decltype(IMG_Quit)>(__builtin_return_address(0), "IMG_Quit", "IMG_Quit");
}

void SDL_Quit() {
    release<decltype(SDL_Quit)>(__builtin_return_address(0), "SDL_Quit", "SDL_Quit");
}
