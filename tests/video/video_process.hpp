// Test support: the programs under test (the video renderer, the desktop intro) and Debian's
// ffmpeg and ffprobe, run as child processes with their output collected.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Variables to set (or, with std::nullopt, to remove) on top of the test's own environment.
using Environment = std::map<std::string, std::optional<std::string>>;

struct Ended {
    int status;  // the exit status, or 128 + the signal that ended it
    std::string standardOutput;
    std::string standardError;
};

struct Child {
    pid_t pid = -1;
    std::string name;  // the program and its first argument, for the reports
    std::filesystem::path outputFile;
    std::filesystem::path errorFile;
};

// Starts `arguments` in `folder`, output into files in `logs`.
Child start(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
            const std::filesystem::path& logs, const Environment& changes = {});

// Waits for it and collects its output. After `seconds`, or sooner when the test's budget runs out,
// it is killed, and its standard error ends with where its threads were waiting and how long each
// program before it in this test took.
Ended finish(const Child& child, int seconds = 240);

// The seconds this test may still wait: every wait of the test program draws on one budget that
// ends well before ctest's limit of 300 s a test, so that a test that is stuck can still say where.
int secondsLeft();

// start() and finish() in one.
Ended run(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
          const Environment& changes = {}, int seconds = 240);

// Where each thread of a running process waits: its name, nice, state, kernel wait channel and,
// where readable (as root), the top of its kernel stack.
std::string threadsOf(pid_t pid);

// The processes still running whose command line mentions `text`.
std::vector<pid_t> processesMentioning(const std::string& text);

// The nice field of a process's or thread's /proc stat line.
int niceOf(const std::string& stat);

std::string readWhole(const std::filesystem::path& path);
void writeWhole(const std::filesystem::path& path, const std::string& bytes);
