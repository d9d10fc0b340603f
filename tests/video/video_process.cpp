#include "video_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "argument_list.hpp"
#include "temporary_folder.hpp"

Child start(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
            const std::filesystem::path& logs, const Environment& changes) {
    static int serial = 0;
    ++serial;
    Child child;
    child.outputFile = logs / ("stdout-" + std::to_string(serial));
    child.errorFile = logs / ("stderr-" + std::to_string(serial));
    const ArgumentList argv(arguments);
    child.pid = fork();
    if (child.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child.pid == 0) {
        for (const auto& [name, value] : changes) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // A signal the test runner ignores would stay ignored in the child.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        const int out = open(child.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(child.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || nothing < 0 || chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        dup2(nothing, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(argv.first(), argv.data());
        _exit(127);
    }
    return child;
}

namespace {

std::string firstLines(const std::filesystem::path& path, int count) {
    std::ifstream in(path);
    std::string lines;
    std::string line;
    for (int i = 0; i < count && std::getline(in, line); ++i) {
        lines += (i == 0 ? "" : " < ") + line;
    }
    return lines;
}

// Where each thread of a process waits: its name, state, kernel wait channel and, where readable
// (as root), the top of its kernel stack; for a program that has to be killed, so that its report
// says where it was stuck.
std::string threadsOf(pid_t pid) {
    std::string threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = firstLines(task.path() / "stat", 1);
        const std::size_t state = stat.rfind(") ");
        threads += "\n  " + firstLines(task.path() / "comm", 1) + " " +
                   (state == std::string::npos ? "?" : stat.substr(state + 2, 1)) + " " +
                   firstLines(task.path() / "wchan", 1) + " " +
                   firstLines(task.path() / "stack", 4);
    }
    return threads;
}

}  // namespace

Ended finish(const Child& child, int seconds) {
    int status = 0;
    std::string killed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            killed = "\n[killed after " + std::to_string(seconds) +
                     " s; its threads then (name, state, wait channel, kernel stack):" +
                     threadsOf(child.pid) + "]";
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, readWhole(child.outputFile), readWhole(child.errorFile) + killed};
}

Ended run(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
          const Environment& changes) {
    const TemporaryFolder logs;
    return finish(start(arguments, folder, logs.path(), changes));
}

std::vector<pid_t> processesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string commandLine;
        try {
            commandLine = readWhole(entry.path() / "cmdline");
        } catch (const std::exception&) {
            continue;
        }
        // A process that has ended but is not yet reaped shows an empty command line.
        if (commandLine.find(text) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeWhole(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
