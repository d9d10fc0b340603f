// Runs the real intro as a child process in a working directory of the test's choosing, with its
// own environment, and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temporary_folder.hpp"

// Variables to set (or, with std::nullopt, to remove) on top of the test's own environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A user to start the intro as, in place of the test's own.
struct UserAccount {
    std::string name;
    uid_t uid;
    gid_t gid;
};

// The account called `name`; throws when there is none.
UserAccount userAccount(const std::string& name);

// Makes `user` the owner of `folder` and everything in it.
void handOver(const std::filesystem::path& folder, const UserAccount& user);

struct IntroResult {
    bool finished;  // false when the bound ran out and the intro had to be killed
    int exitStatus;
    std::string standardOutput;
    std::string standardError;
};

class IntroProcess {
  public:
    // Starts the intro with `folder` as its working directory; its output goes to files there.
    // With `user` (the test must be root) the intro runs as that user, without further groups.
    // `command`, when given, is another program and its arguments (the screensaver, its daemon).
    IntroProcess(const std::filesystem::path& folder, const EnvironmentChanges& changes,
                 const std::optional<UserAccount>& user = std::nullopt,
                 const std::vector<std::string>& command = {});
    IntroProcess(const IntroProcess&) = delete;
    IntroProcess& operator=(const IntroProcess&) = delete;
    IntroProcess(IntroProcess&&) = delete;
    IntroProcess& operator=(IntroProcess&&) = delete;
    // Kills the intro if it still runs.
    ~IntroProcess();

    bool running();
    [[nodiscard]] pid_t id() const { return pid; }
    // Waits up to `bound` for the intro to end; kills it when it does not.
    IntroResult wait(std::chrono::milliseconds bound);

  private:
    std::filesystem::path outputFolder;
    pid_t pid;
    std::optional<int> status;
};

// Copies the committed resources folder into `folder`.
void copyResources(const std::filesystem::path& folder);

// Copies the committed resources into `folder` and starts the intro there, with SDL's dummy audio
// driver unless `environment` names another.
std::unique_ptr<IntroProcess> startWithResources(const std::filesystem::path& folder,
                                                 EnvironmentChanges environment);

std::string readFile(const std::filesystem::path& path);

// The lines of `text`, without their line breaks.
std::vector<std::string> lines(const std::string& text);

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
