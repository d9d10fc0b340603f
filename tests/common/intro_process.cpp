/*
 * Starts the intro through start() with its output files in the working folder, after copying the
 * resources there if asked, and reads back the release log.
 */
#include "intro_process.hpp"

Child startIntro(const std::filesystem::path& folder, const Environment& changes,
                 const std::optional<UserAccount>& user, const std::vector<std::string>& command) {
    return start(command.empty() ? std::vector<std::string>{INTRO_BINARY} : command,
                 {.folder = folder,
                  .environment = changes,
                  .outputFile = folder / "stdout.txt",
                  .errorFile = folder / "stderr.txt",
                  .user = user});
}

void copyResources(const std::filesystem::path& folder) {
    // Without an overwrite option, copying twice into the same folder throws.
    std::filesystem::copy(RESOURCES_DIR, folder / "resources",
                          std::filesystem::copy_options::recursive);
}

Child startWithResources(const std::filesystem::path& folder, Environment environment) {
    copyResources(folder);
    // try_emplace leaves an existing entry alone, even one of std::nullopt that removes the
    // variable.
    environment.try_emplace("SDL_AUDIODRIVER", "dummy");
    return startIntro(folder, environment);
}

std::vector<std::string> releasesLogged(const std::filesystem::path& log) {
    return std::filesystem::exists(log) ? lines(readWhole(log)) : std::vector<std::string>{};
}
