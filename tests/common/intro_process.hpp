// The real intro (or another program of its editions) run as a child process in a working
// directory of the test's choosing, with its own environment, its output in files there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "temporary_folder.hpp"

// Starts the intro with `folder` as its working directory, its output into stdout.txt and
// stderr.txt there. With `user` (the test must be root) it runs as that user, without further
// groups. `command`, when given, is another program and its arguments (the screensaver, its
// daemon, the Windows edition's launcher).
Child startIntro(const std::filesystem::path& folder, const Environment& changes,
                 const std::optional<UserAccount>& user = std::nullopt,
                 const std::vector<std::string>& command = {});

// Copies the committed resources folder into `folder`.
void copyResources(const std::filesystem::path& folder);

// Copies the committed resources into `folder` and starts the intro there, with SDL's dummy audio
// driver unless `environment` names another.
Child startWithResources(const std::filesystem::path& folder, Environment environment);

// The releases the preloaded boundary library logged into `log`: it writes the file at the first
// release, so a run that released nothing left none.
std::vector<std::string> releasesLogged(const std::filesystem::path& log);

// Every release in the order a complete set-up undoes itself, as the preloaded boundary library
// logs them. Textures are numbered in the order they were made: 1 the background, 2 the glyph
// atlas, 3 the sprite sheet.
inline const std::vector<std::string> Teardown = {
    "Mix_FreeMusic",
    "SDL_DestroyTexture texture 3",
    "SDL_DestroyTexture texture 2",
    "SDL_DestroyTexture texture 1",
    "SDL_DestroyRenderer",
    "SDL_DestroyWindow",
    "Mix_Quit",
    "Mix_CloseAudio",
    "IMG_Quit",
    "SDL_Quit",
};

// The last `count` releases of a complete teardown: those of a set-up that got that far.
inline std::vector<std::string> lastReleases(std::size_t count) {
    return {Teardown.end() - static_cast<std::ptrdiff_t>(count), Teardown.end()};
}
