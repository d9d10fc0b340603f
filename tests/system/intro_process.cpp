/*
 * Runs a command, by default the intro, as a child process in a given folder and collects how it
 * ended and what it wrote. The constructor forks, and the child sends its two output streams to
 * stdout.txt and stderr.txt in that folder. Polling, waiting and destruction share the stored
 * status: it stays empty until the child has been reaped, and whichever call reaps it must fill it
 * in. The output is read back from the two files once the child has ended.
 */
#include "intro_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "argument_list.hpp"

namespace {

// A change without a value unsets the variable, while an empty value keeps it set: DISPLAY without
// a value is left out, DISPLAY with "" becomes "DISPLAY=". Inherited entries that a change names
// are skipped first, so no name appears twice.
std::vector<std::string> buildEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (!changes.contains(name)) {
            environment.push_back(variable);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            environment.push_back(name + "=" + *value);
        }
    }
    return environment;
}

}  // namespace

UserAccount userAccount(const std::string& name) {
    const passwd* entry = getpwnam(name.c_str());
    if (entry == nullptr) {
        throw std::runtime_error("there is no user called " + name + " on this machine");
    }
    // Copied out because getpwnam's entry lives in static storage that a later lookup may
    // overwrite.
    return {name, entry->pw_uid, entry->pw_gid};
}

void handOver(const std::filesystem::path& folder, const UserAccount& user) {
    const auto give = [&](const std::filesystem::path& path) {
        // lchown changes a link itself, not the file it points to, so nothing outside the folder
        // changes owner.
        if (lchown(path.c_str(), user.uid, user.gid) != 0) {
            throw std::runtime_error("cannot hand " + path.string() + " over to " + user.name);
        }
    };
    give(folder);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        give(entry.path());
    }
}

IntroProcess::IntroProcess(const std::filesystem::path& folder, const EnvironmentChanges& changes,
                           const std::optional<UserAccount>& user,
                           const std::vector<std::string>& command)
    : outputFolder(folder) {
    // Everything the child needs is prepared before the fork.
    const ArgumentList environment(buildEnvironment(changes));
    const std::string outputPath = (folder / "stdout.txt").string();
    const std::string errorPath = (folder / "stderr.txt").string();
    const std::string workingFolder = folder.string();
    const ArgumentList arguments(command.empty() ? std::vector<std::string>{INTRO_BINARY}
                                                 : command);
    const char* program = arguments.first();
    // Written to the intro's standard error when it cannot be started as `user`.
    std::string cannotStart;
    if (user) {
        cannotStart.append("cannot start ")
            .append(program)
            .append(" as ")
            .append(user->name)
            .append(": every folder above the build tree must let other users in (chmod o+rx)\n");
    }

    // The child gets only the calling thread, so a lock held by another thread, such as the
    // allocator's, would never be released there. Until execve it therefore uses only memory set
    // up above.
    pid = fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || error < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0 ||
            chdir(workingFolder.c_str()) != 0) {
            // _exit skips the exit handlers and stream buffers copied from the parent, which would
            // otherwise run or be flushed twice.
            _exit(127);
        }
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (!user ||
            (setgroups(0, nullptr) == 0 && setgid(user->gid) == 0 && setuid(user->uid) == 0)) {
            execve(program, arguments.data(), environment.data());
        }
        // Reached only when an id change or execve failed, since a successful execve does not
        // return.
        if (user) {
            (void)!write(2, cannotStart.data(), cannotStart.size());
        }
        _exit(127);
    }
}

IntroProcess::~IntroProcess() {
    // A reaped pid may already belong to another process, so it must not be signalled.
    if (!status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool IntroProcess::running() {
    if (status) {
        return false;
    }
    int childStatus = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. It hands over the status only once,
    // hence the copy.
    if (waitpid(pid, &childStatus, WNOHANG) == pid) {
        status = childStatus;
        return false;
    }
    return true;
}

// A bound of 0 still checks once, so a child that has already ended counts as finished; one still
// running is killed at once. A child killed here reports 128 + 9 = 137.
IntroResult IntroProcess::wait(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool finished = true;
    if (!status) {
        // SDL turns SIGTERM into a quit event, so only SIGKILL is sure to stop it.
        finished = false;
        kill(pid, SIGKILL);
        int childStatus = 0;
        waitpid(pid, &childStatus, 0);
        status = childStatus;
    }
    return {
        .finished = finished,
        .exitStatus = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status),
        .standardOutput = readFile(outputFolder / "stdout.txt"),
        .standardError = readFile(outputFolder / "stderr.txt"),
    };
}

void copyResources(const std::filesystem::path& folder) {
    std::filesystem::copy(RESOURCES_DIR, folder / "resources",
                          std::filesystem::copy_options::recursive);
}

std::unique_ptr<IntroProcess> startWithResources(const std::filesystem::path& folder,
                                                 EnvironmentChanges environment) {
    copyResources(folder);
    // Keeps an audio driver the caller has named, or its request to unset the variable.
    environment.try_emplace("SDL_AUDIODRIVER", "dummy");
    return std::make_unique<IntroProcess>(folder, environment);
}

// A file that cannot be opened reads as empty text.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}
