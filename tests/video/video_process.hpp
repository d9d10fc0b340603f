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
    std::filesystem::path outputFile;
    std::filesystem::path errorFile;
};

// Starts `arguments` in `folder`, output into files in `logs`.
Child start(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
            const std::filesystem::path& logs, const Environment& changes = {});

// Waits for it and collects its output. After `seconds` it is killed, and its standard error
// ends with where its threads were waiting; the default comes well before ctest's limit of 300 s
// a test, so that the test can still say so.
Ended finish(const Child& child, int seconds = 240);

// start() and finish() in one.
Ended run(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
          const Environment& changes = {});

// The processes still running whose command line mentions `text`.
std::vector<pid_t> processesMentioning(const std::string& text);

std::string readWhole(const std::filesystem::path& path);
void writeWhole(const std::filesystem::path& path, const std::string& bytes);
