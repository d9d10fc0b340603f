// posix_spawn does the fork and the exec in one, so nothing runs in the child between them that
// could go wrong unseen; another user is reached through util-linux's setpriv, as posix_spawn
// cannot change users.
#include "child_process.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "argument_list.hpp"
#include "temporary_folder.hpp"

namespace fs = std::filesystem;

UserAccount userAccount(const std::string& name) {
    const passwd* entry = getpwnam(name.c_str());
    if (entry == nullptr) {
        throw std::runtime_error("there is no user called " + name + " on this machine");
    }
    // getpwnam answers from static storage that a later lookup may overwrite, so the ids are
    // copied out at once. The gid is the account's primary group.
    return {name, entry->pw_uid, entry->pw_gid};
}

void handOver(const fs::path& folder, const UserAccount& user) {
    const auto give = [&](const fs::path& path) {
        // lchown changes a symbolic link itself and not its target, so a link in the folder cannot
        // change the owner of something outside it. The first failure throws and leaves the
        // entries already visited with their new owner.
        if (lchown(path.c_str(), user.uid, user.gid) != 0) {
            throw std::runtime_error("cannot hand " + path.string() + " over to " + user.name);
        }
    };
    give(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        give(entry.path());
    }
}

Child::Child(Child&& other) noexcept
    : pid(other.pid),
      outputFile(std::move(other.outputFile)),
      errorFile(std::move(other.errorFile)),
      user(std::move(other.user)),
      name(std::move(other.name)),
      reaped(other.reaped) {
    // Ownership of the process moves with the pid: at -1 the source's destructor has nothing to
    // kill, so the program is ended by one object alone.
    other.pid = -1;
}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        // The program held so far moves into a local, whose destructor kills and reaps it at the
        // end of this block, after the new one has been taken over.
        Child gone(std::move(*this));
        pid = other.pid;
        outputFile = std::move(other.outputFile);
        errorFile = std::move(other.errorFile);
        user = std::move(other.user);
        name = std::move(other.name);
        reaped = other.reaped;
        other.pid = -1;
    }
    return *this;
}

Child::~Child() {
    // The pid must be positive, because kill() takes -1 as every process it may signal and 0 as
    // the caller's own group. A reaped pid is left alone, as the system may have given the number
    // to another process.
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

namespace {

std::vector<std::string> environmentWith(const Environment& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        // A variable named in the changes is dropped here whatever its new value is. The loop
        // below adds back those with a value, so std::nullopt removes the variable and no name is
        // listed twice because of a change.
        if (!changes.contains(variable.substr(0, variable.find('=')))) {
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

// Throws, naming the program, when a posix_spawn call fails.
void check(int result, const std::string& program) {
    // The posix_spawn family returns the error number instead of setting errno, so strerror gets
    // the result itself.
    if (result != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(result));
    }
}

// Whether `program` names a program that may be run, as posix_spawnp would look it up. Asked
// before the spawn: under qemu's user emulation (the arm64 tests') the spawn cannot report a
// failed exec, and the child only ends with 127.
bool runnable(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0;
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in PATH means the current folder: "/bin::/opt" tries /bin, then ".", then
        // /opt.
        if (access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// One of posix_spawn's option objects, made and destroyed with its own calls.
template <typename Options, int (*init)(Options*), int (*destroy)(Options*)>
class SpawnOptions {
  public:
    SpawnOptions() { init(&options); }
    // The option objects may own memory that their destroy call frees, so a copy would free it
    // twice.
    SpawnOptions(const SpawnOptions&) = delete;
    SpawnOptions& operator=(const SpawnOptions&) = delete;
    SpawnOptions(SpawnOptions&&) = delete;
    SpawnOptions& operator=(SpawnOptions&&) = delete;
    ~SpawnOptions() { destroy(&options); }

    Options options{};
};
using FileActions = SpawnOptions<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                 posix_spawn_file_actions_destroy>;
using Attributes = SpawnOptions<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// Standard input empty, output and error into their files (or nowhere), the chosen descriptor as
// 3, and nothing else of the test's open in the program.
void describeFiles(FileActions& files, const Launch& launch, const std::string& program) {
    posix_spawn_file_actions_t* actions = &files.options;
    const auto into = [&](int descriptor, const fs::path& file) {
        const bool discarded = file.empty();
        // The file is opened in the child before setpriv runs, so with the test's own rights: the
        // other user needs no write access to it. /dev/null is opened without O_CREAT or O_TRUNC.
        check(posix_spawn_file_actions_addopen(
                  actions, descriptor, discarded ? "/dev/null" : file.c_str(),
                  discarded ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644),
              program);
    };
    check(posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0), program);
    into(1, launch.outputFile);
    into(2, launch.errorFile);
    if (launch.descriptor3 >= 0) {
        // The actions run in the order they are added, so this copy has to come before the closing
        // below, which would otherwise close the descriptor to be copied.
        check(posix_spawn_file_actions_adddup2(actions, launch.descriptor3, 3), program);
    }
    check(posix_spawn_file_actions_addclosefrom_np(actions, launch.descriptor3 >= 0 ? 4 : 3),
          program);
    // Added after the files are opened, so relative output paths are resolved against the test's
    // working directory, which is also where finish() reads them, and not against the program's
    // folder.
    check(posix_spawn_file_actions_addchdir_np(actions, launch.folder.c_str()), program);
}

// Signals back to their default and none blocked: one the test runner ignores (a shell leaves
// SIGINT ignored in its background jobs) would stay ignored in the program, and SDL leaves it so.
void resetSignals(Attributes& attributes, const std::string& program) {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    check(posix_spawnattr_setsigdefault(&attributes.options, &defaults), program);
    check(posix_spawnattr_setsigmask(&attributes.options, &none), program);
    // The two sets above take effect only with these flags.
    check(posix_spawnattr_setflags(&attributes.options,
                                   POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
          program);
}

std::string firstLines(const fs::path& path, int count) {
    std::ifstream in(path);
    std::string text;
    std::string line;
    // Joins the lines with " < ", so a kernel stack of two lines "a" and "b" becomes "a < b". A
    // file that cannot be opened gives an empty string, which suits /proc entries that vanish or
    // need root.
    for (int i = 0; i < count && std::getline(in, line); ++i) {
        text += (i == 0 ? "" : " < ") + line;
    }
    return text;
}

int exitStatus(int waitStatus) {
    // A program that calls exit(2) gives 2; one ended by SIGKILL, signal 9, gives 128 + 9 = 137.
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

}  // namespace

Child start(const std::vector<std::string>& arguments, const Launch& launch) {
    std::vector<std::string> command;
    if (launch.user) {
        // setpriv changes the ids and then executes the rest of the command line in the same
        // process, so the pid stays that of the program.
        command = {"setpriv", "--reuid=" + std::to_string(launch.user->uid),
                   "--regid=" + std::to_string(launch.user->gid), "--clear-groups"};
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Both lists own the strings that the spawn call is given pointers to, so they have to live
    // until it returns.
    const ArgumentList argv(command);
    const ArgumentList environment(environmentWith(launch.environment));
    FileActions actions;
    describeFiles(actions, launch, arguments.front());
    Attributes attributes;
    resetSignals(attributes, arguments.front());

    Child child;
    child.outputFile = launch.outputFile;
    child.errorFile = launch.errorFile;
    child.user = launch.user ? launch.user->name : "";
    // Taken from the caller's arguments and not from the command, so reports name the program
    // instead of setpriv: "/usr/bin/foo" with "-x" becomes "foo -x".
    child.name = fs::path(arguments.front()).filename().string() +
                 (arguments.size() > 1 ? " " + arguments[1] : "");
    // With a user set this looks for setpriv, the program that is really spawned, while the error
    // still names the caller's program. The child has no pid yet, so throwing here leaves nothing
    // to clean up.
    if (!runnable(command.front())) {
        check(ENOENT, arguments.front());
    }
    check(posix_spawnp(&child.pid, argv.first(), &actions.options, &attributes.options, argv.data(),
                       environment.data()),
          arguments.front());
    return child;
}

Child start(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& logs,
            const Environment& changes) {
    // Counts across all calls in this test program, so several programs can share one logs folder:
    // the first writes stdout-1 and stderr-1, the second stdout-2 and stderr-2.
    static int serial = 0;
    ++serial;
    return start(arguments, {.folder = folder,
                             .environment = changes,
                             .outputFile = logs / ("stdout-" + std::to_string(serial)),
                             .errorFile = logs / ("stderr-" + std::to_string(serial))});
}

bool running(const Child& child) {
    if (child.pid <= 0 || child.reaped) {
        return false;
    }
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the program runs and its pid once it has ended. That
    // second answer also reaps it, so the status is kept here: it cannot be asked for again.
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
        child.reaped = status;
        return false;
    }
    return true;
}

int niceOf(const std::string& stat) {
    // After the name in parentheses: the state is field 3, the nice field 19.
    const std::size_t name = stat.rfind(") ");
    // Searched from the right, since the name may itself hold spaces and parentheses: in "7 (a) b)
    // S 1" the fields start at S. Without a name the stream is empty and the result is 0.
    std::istringstream fields(name == std::string::npos ? "" : stat.substr(name + 2));
    std::string field;
    for (int number = 3; number <= 19 && fields >> field; ++number) {
    }
    return std::atoi(field.c_str());
}

namespace {

std::optional<std::chrono::steady_clock::time_point>& budgetEnds() {
    // Empty until limitEveryWaitTo() is called, which means no budget. The reference lets that
    // function assign it.
    static std::optional<std::chrono::steady_clock::time_point> end;
    return end;
}

// What each program finished in this test took, for the report of one that has to be killed.
std::string& earlierPrograms() {
    static std::string programs;
    return programs;
}

}  // namespace

void limitEveryWaitTo(std::chrono::seconds budget) {
    // A fixed point in time and not a length per wait, so successive waits use up the same budget.
    // Another call replaces it.
    budgetEnds() = std::chrono::steady_clock::now() + budget;
}

int secondsLeft() {
    if (!budgetEnds()) {
        return 24 * 60 * 60;
    }
    const auto left = *budgetEnds() - std::chrono::steady_clock::now();
    // At least 1 even when the budget is spent, so a later finish() still gives its program a
    // moment to end.
    return std::max(1, int(std::chrono::duration_cast<std::chrono::seconds>(left).count()));
}

std::string threadsOf(pid_t pid) {
    std::string threads;
    std::error_code error;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // With the error code, a process that has already gone gives an empty range instead of an
    // exception.
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        const std::string stat = firstLines(task.path() / "stat", 1);
        const std::size_t state = stat.rfind(") ");
        threads += "\n  " + std::to_string(pid) + " " + firstLines(task.path() / "comm", 1) + " " +
                   std::to_string(niceOf(stat)) + " " +
                   (state == std::string::npos ? "?" : stat.substr(state + 2, 1)) + " " +
                   firstLines(task.path() / "wchan", 1) + " " +
                   firstLines(task.path() / "stack", 4);
        // A script's or Wine's work goes on in its children.
        std::istringstream children(firstLines(task.path() / "children", 1));
        // The file lists child pids separated by spaces; each is reported in the same way, down
        // through its own children.
        for (pid_t grandchild = 0; children >> grandchild;) {
            threads += threadsOf(grandchild);
        }
    }
    return threads;
}

Ended finish(const Child& child, std::chrono::milliseconds bound) {
    if (child.pid <= 0) {
        throw std::logic_error("finish() was given a child that was never started");
    }
    bool killed = false;
    std::string note;
    // The shorter limit wins: a bound of 240 s with 100 s of budget left becomes 100 s.
    bound = std::min<std::chrono::milliseconds>(bound, std::chrono::seconds(secondsLeft()));
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + bound;
    while (running(child)) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::ostringstream seconds;
            seconds << static_cast<double>(bound.count()) / 1000;
            // Composed before the kill, while the threads can still be seen in /proc, and before
            // this program is added to the earlier ones.
            note = "\n[" + child.name + " killed after " + seconds.str() +
                   " s; before it in this test:" +
                   (earlierPrograms().empty() ? " nothing" : earlierPrograms()) +
                   "; its threads then (process, name, nice, state, wait channel, kernel stack):" +
                   threadsOf(child.pid) + "]";
            killed = true;
            kill(child.pid, SIGKILL);
            int status = 0;
            waitpid(child.pid, &status, 0);
            child.reaped = status;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    earlierPrograms() += " " + child.name + " " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::steady_clock::now() - started)
                                            .count()) +
                         " s;";
    // Set on both ways out of the loop: by running() when the program ended by itself, or after
    // the kill. A child finished before skips the loop and gives its stored status again.
    const int status = exitStatus(*child.reaped);
    // setpriv's own exit statuses when it cannot run the program.
    if (!child.user.empty() && (status == 126 || status == 127)) {
        note += "\n[cannot start it as " + child.user +
                ": every folder above the build tree must let other users in (chmod o+rx)]";
    }
    return {
        .status = status,
        .standardOutput = child.outputFile.empty() ? "" : readWhole(child.outputFile),
        .standardError = (child.errorFile.empty() ? "" : readWhole(child.errorFile)) + note,
        .finished = !killed,
    };
}

Ended stop(const Child& child, std::chrono::milliseconds bound) {
    // A child that was never started, or was given up through leaveRunning(), counts as ended with
    // status 0, where finish() would throw.
    if (child.pid <= 0) {
        return {.status = 0, .standardOutput = "", .standardError = ""};
    }
    // Asking first also reaps a program that has already ended, so no signal goes to a pid that is
    // no longer its own.
    if (running(child)) {
        kill(child.pid, SIGTERM);
    }
    return finish(child, bound);
}

pid_t leaveRunning(Child& child) {
    const pid_t pid = child.pid;
    // Disarms the destructor. From here on running() answers false and finish() throws for this
    // object.
    child.pid = -1;
    return pid;
}

Ended run(const std::vector<std::string>& arguments, const fs::path& folder,
          const Environment& changes, std::chrono::milliseconds bound) {
    const TemporaryFolder logs;
    // finish() has read the output into strings before the logs folder goes out of scope.
    return finish(start(arguments, folder, logs.path(), changes), bound);
}

std::vector<pid_t> processesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the entries of /proc whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string commandLine;
        try {
            commandLine = readWhole(entry.path() / "cmdline");
        } catch (const std::exception&) {
            // A process may end between the listing and the read; it is then passed over.
            continue;
        }
        // A process that has ended but is not yet reaped shows an empty command line.
        if (commandLine.find(text) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream bytes;
    // Copying the stream needs no file size, which /proc reports as 0. An empty file gives an
    // empty string and does not throw.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeWhole(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    // A final line break adds no empty line, but blank lines between others are kept: "a\n\nb\n"
    // gives "a", "" and "b".
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}
