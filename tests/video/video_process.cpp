/*
 * Runs programs as child processes for tests and brings back their exit status and output. start()
 * forks a child whose output goes to files, and finish() polls it until it ends or its time is up,
 * then reads those files back; run() does both with a log folder of its own. Waits are capped by
 * one time budget fixed when the test program starts, and finish() records how long each child
 * took, so that the report on a killed one can list those before it. The remaining functions read
 * /proc to describe threads and find processes, or move whole files in and out of strings.
 */
#include "video_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "argument_list.hpp"
#include "temporary_folder.hpp"

namespace {

// ctest runs each case in a program of its own, so the budget starts with the program.
const auto budgetEnds = std::chrono::steady_clock::now() + std::chrono::seconds(270);

// What each program run in this test took, for the report of one that has to be killed.
std::string phases;

}  // namespace

// Whole seconds, rounded down, but at least 1: with the budget spent, finish() still gives a child
// a moment before killing it.
int secondsLeft() {
    const auto left = budgetEnds - std::chrono::steady_clock::now();
    return std::max(1, int(std::chrono::duration_cast<std::chrono::seconds>(left).count()));
}

Child start(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
            const std::filesystem::path& logs, const Environment& changes) {
    // Numbers the output files, so children that share one log folder don't overwrite each
    // other's.
    static int serial = 0;
    ++serial;
    Child child;
    child.name = std::filesystem::path(arguments.at(0)).filename().string() +
                 (arguments.size() > 1 ? " " + arguments[1] : "");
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
        // Opened before the chdir, so a relative log path is still resolved against the test's own
        // folder.
        const int out = open(child.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(child.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || nothing < 0 || chdir(folder.c_str()) != 0) {
            // _exit, not exit: the child is a copy of the test program and must not run its exit
            // handlers or flush its buffered output a second time.
            _exit(126);
        }
        dup2(nothing, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Runs after the environment changes, so a changed PATH decides which program is found. It
        // returns only on failure, which finish() then reports as status 127.
        execvp(argv.first(), argv.data());
        _exit(127);
    }
    return child;
}

namespace {

// Joins up to `count` lines with " < ", so a stack of several lines fits on one. A file that can't
// be opened gives an empty string.
std::string firstLines(const std::filesystem::path& path, int count) {
    std::ifstream in(path);
    std::string lines;
    std::string line;
    for (int i = 0; i < count && std::getline(in, line); ++i) {
        lines += (i == 0 ? "" : " < ") + line;
    }
    return lines;
}

}  // namespace

// The last ") " is searched for because the name may itself hold spaces and parentheses. An empty
// line gives 0.
int niceOf(const std::string& stat) {
    // After the name in parentheses: the state is field 3, the nice field 19.
    const std::size_t name = stat.rfind(") ");
    std::istringstream fields(name == std::string::npos ? "" : stat.substr(name + 2));
    std::string field;
    // The reading is done in the condition: 17 fields, 3 to 19, each overwriting the one before.
    for (int number = 3; number <= 19 && fields >> field; ++number) {
    }
    return std::atoi(field.c_str());
}

std::string threadsOf(pid_t pid) {
    std::string threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // With the error code, a process that is already gone gives an empty list instead of an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = firstLines(task.path() / "stat", 1);
        const std::size_t state = stat.rfind(") ");
        threads +=
            "\n  " + firstLines(task.path() / "comm", 1) + " " + std::to_string(niceOf(stat)) +
            " " + (state == std::string::npos ? "?" : stat.substr(state + 2, 1)) + " " +
            firstLines(task.path() / "wchan", 1) + " " + firstLines(task.path() / "stack", 4);
    }
    return threads;
}

Ended finish(const Child& child, int seconds) {
    int status = 0;
    std::string killed;
    // Asked for 240 s with 100 s of budget left, it waits 100 s.
    seconds = std::min(seconds, secondsLeft());
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(seconds);
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Gathered before the kill, while the threads can still be seen where they are stuck.
            killed =
                "\n[" + child.name + " killed after " + std::to_string(seconds) +
                " s of waiting; before it in this test:" + (phases.empty() ? " nothing" : phases) +
                "; its threads then (name, nice, state, wait channel, kernel stack):" +
                threadsOf(child.pid) + "]";
            kill(child.pid, SIGKILL);
            // Blocks until the killed child is reaped and fills in `status`, which becomes 128 + 9
            // = 137 below.
            waitpid(child.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    phases += " " + child.name + " " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count()) +
              " s;";
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, readWhole(child.outputFile), readWhole(child.errorFile) + killed};
}

Ended run(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
          const Environment& changes, int seconds) {
    // Has to live until finish() has read the output files in it.
    const TemporaryFolder logs;
    return finish(start(arguments, folder, logs.path(), changes), seconds);
}

// Arguments in cmdline are separated by NUL bytes, so `text` matches within one argument, not
// across a space between two. The caller is listed too if its own command line holds the text.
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
            // The process may have ended since the folder was listed.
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
