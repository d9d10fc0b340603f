// The tests' one way to run another program: the intro, its other editions, the X server, the
// window manager, Debian's tools. Started with posix_spawn in a folder of the test's choosing, its
// output into files, and waited for within a bound: one that has to be killed leaves where each of
// its threads was in its report, so that a stuck test says where it was stuck.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Variables to set (or, with std::nullopt, to remove) on top of the test's own environment.
using Environment = std::map<std::string, std::optional<std::string>>;

// A user to run a program as, in place of the test's own.
struct UserAccount {
    std::string name;
    uid_t uid;
    gid_t gid;
};

// The account called `name`; throws when there is none.
UserAccount userAccount(const std::string& name);
// Makes `user` the owner of `folder` and everything in it.
void handOver(const std::filesystem::path& folder, const UserAccount& user);

// How a program is started; every field may be left out.
struct Launch {
    std::filesystem::path folder = ".";  // its working directory
    Environment environment{};
    // Where its standard output and error go; left empty, nowhere. Its standard input is empty.
    std::filesystem::path outputFile{};
    std::filesystem::path errorFile{};
    // Run as this user, without further groups (the test must be root).
    std::optional<UserAccount> user{};
    // A descriptor of the test's handed on as the program's descriptor 3 (Xvfb's -displayfd).
    int descriptor3 = -1;
};

// A running program. It is killed and waited for when the object goes, unless finish() has
// waited for it already.
struct Child {
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    pid_t pid = -1;
    std::filesystem::path outputFile;
    std::filesystem::path errorFile;
    std::string user;  // who it runs as, when not the test's own user
    std::string name;  // the program and its first argument, for the reports
    // Its wait status once reaped: finish() reaps a child it was given as const, as its end is
    // nothing the caller sees change.
    mutable std::optional<int> reaped;
};

struct Ended {
    int status;  // the exit status, or 128 + the signal that ended it
    std::string standardOutput;
    std::string standardError;  // when it was killed, ends with where its threads were
    bool finished = true;       // false: still running at its bound, and killed
};

// Starts `arguments` (the program looked up on PATH) the way `launch` says. Throws when it cannot
// be started.
Child start(const std::vector<std::string>& arguments, const Launch& launch);
// Starts `arguments` in `folder`, its output into files in `logs`.
Child start(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
            const std::filesystem::path& logs, const Environment& changes = {});

// Whether it still runs (false once it has ended, whether or not it was waited for).
bool running(const Child& child);

// Waits for it and collects its output. After `bound`, or sooner where the test program's budget
// (below) runs out, it is killed, and its standard error ends with where its threads were waiting
// and how long each program before it in this test took: the default comes well before ctest's
// limit of 300 s a test, so that the test can still say so.
Ended finish(const Child& child, std::chrono::milliseconds bound = std::chrono::seconds(240));
inline Ended finish(const Child& child, int seconds) {
    return finish(child, std::chrono::seconds(seconds));
}

// From now on every wait of finish() ends within `budget` of this call: for a test program whose
// waits, each bounded, could add up past its ctest limit. ctest runs each case in a program of its
// own, so the budget is the case's.
void limitEveryWaitTo(std::chrono::seconds budget);
// The seconds this test program may still wait: its budget's, or a day without one.
int secondsLeft();

// Asks it to end with SIGTERM (an X server then removes its lock file and socket), then finishes
// it.
Ended stop(const Child& child, std::chrono::milliseconds bound = std::chrono::seconds(5));

// Lets it run on after the object: its process id, for whoever is to end it.
pid_t leaveRunning(Child& child);

// start() and finish() in one, the output collected in a scratch folder.
Ended run(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
          const Environment& changes = {},
          std::chrono::milliseconds bound = std::chrono::seconds(240));

// Where each thread of `pid` and of its children waits: name, nice, state, kernel wait channel
// and, where readable (as root), the top of its kernel stack; one line each.
std::string threadsOf(pid_t pid);

// The nice field of a process's or thread's /proc stat line.
int niceOf(const std::string& stat);

// The processes still running whose command line mentions `text`.
std::vector<pid_t> processesMentioning(const std::string& text);

// A file's bytes; throws when it cannot be read.
std::string readWhole(const std::filesystem::path& path);
void writeWhole(const std::filesystem::path& path, const std::string& bytes);
// The lines of `text`, without their line breaks.
std::vector<std::string> lines(const std::string& text);
