// The real intro where a new user's setup is hostile: no display at all, and resources that are not
// regular files (a named pipe, a directory, a link to a directory, a link to nothing, a file that
// cannot be read). Each case must end promptly with its report, its exit status and exactly the
// releases of the step that failed; a display that shows nothing, named on purpose, still runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fatal_report.hpp"
#include "intro_process.hpp"
#include "seconds_since.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The intro in a scratch folder with a copy of the resources, its releases logged.
struct IntroRun {
    TemporaryFolder folder;
    Environment environment;

    IntroRun() {
        copyResources(folder.path());
        environment = {
            {"SDL_AUDIODRIVER", "dummy"},
            {"LD_PRELOAD", BOUNDARY_LIBRARY},
            {"BOUNDARY_RELEASE_LOG", (folder.path() / "releases.txt").string()},
        };
    }

    [[nodiscard]] std::vector<std::string> releases() const {
        return releasesLogged(folder.path() / "releases.txt");
    }
};

// A run that fails in set-up: it ends within `bound` with status 2, the fatal report `report` and
// the last `releaseCount` releases. Prints how long the report took.
void expectFatalEnd(const IntroRun& run, const Child& intro, std::chrono::seconds bound,
                    const std::string& report, std::size_t releaseCount) {
    const Clock::time_point start = Clock::now();
    const Ended result = finish(intro, bound);
    ASSERT_TRUE(result.finished) << "still running after " << bound.count() << " s";
    std::cout << "reported " << secondsSince(start) << " s after start\n";
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(fatalReportIn(result.standardError), report);
    EXPECT_EQ(run.releases(), lastReleases(releaseCount));
}

// --- No display -------------------------------------------------------------------------------

struct NoDisplayCase {
    const char* name;
    Environment environment;
    const char* message;
};

void PrintTo(const NoDisplayCase& display, std::ostream* stream) {
    *stream << display.name;
}

// No Wayland either, as over ssh without forwarding; and, on a machine without /dev/dri, no
// console display. The report names each of the three SDL tried.
const NoDisplayCase NoDisplayCases[] = {
    {"DisplayUnset",
     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
     "no display could be opened: no X (DISPLAY is not set), no Wayland (WAYLAND_DISPLAY is not "
     "set), no console display (no /dev/dri/card*: no graphics device with a kernel driver)"},
    {"DisplayEmpty",
     {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", std::nullopt}},
     "no display could be opened: no X (DISPLAY is not set), no Wayland (WAYLAND_DISPLAY is not "
     "set), no console display (no /dev/dri/card*: no graphics device with a kernel driver)"},
    {"DisplayNamesNoServer",
     {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", std::nullopt}},
     "no display could be opened: no X at DISPLAY=:987, no Wayland (WAYLAND_DISPLAY is not set), "
     "no console display (no /dev/dri/card*: no graphics device with a kernel driver)"},
};

class NoDisplay : public testing::TestWithParam<NoDisplayCase> {};

// Found as: env -u DISPLAY -u WAYLAND_DISPLAY marsh-waltz ran unseen for ever.
TEST_P(NoDisplay, ReportsAtOnceAndReleasesSdl) {
    const NoDisplayCase& display = GetParam();
    if (std::filesystem::exists("/dev/dri")) {
        GTEST_SKIP() << "this machine has /dev/dri, which changes the report's console part; "
                        "tests/console/console_test.sh covers the console";
    }
    IntroRun run;
    for (const auto& [name, value] : display.environment) {
        run.environment[name] = value;
    }
    run.environment["SDL_VIDEODRIVER"] = std::nullopt;
    const Child intro = startIntro(run.folder.path(), run.environment);
    expectFatalEnd(run, intro, 10s,
                   std::string("panic: ") + display.message + "\nwhile opening the display", 1);
}

INSTANTIATE_TEST_SUITE_P(Start, NoDisplay, testing::ValuesIn(NoDisplayCases),
                         [](const testing::TestParamInfo<NoDisplayCase>& info) {
                             return std::string(info.param.name);
                         });

// Asked for by name, the off-screen driver is the user's choice: the intro runs, and SIGTERM ends
// it as a normal run.
TEST(NamedInvisibleDriver, RunsAndEndsOnSigterm) {
    IntroRun run;
    run.environment["DISPLAY"] = std::nullopt;
    run.environment["WAYLAND_DISPLAY"] = std::nullopt;
    run.environment["SDL_VIDEODRIVER"] = "offscreen";
    const Child intro = startIntro(run.folder.path(), run.environment);
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(running(intro)) << finish(intro, 0ms).standardError;
    const Clock::time_point askedAt = Clock::now();
    kill(intro.pid, SIGTERM);
    // Without vsync the passes run ahead of Mesa's software rasteriser, which then works off its
    // queue of frames before the quit event is read and the releases finish: about 45 s on two
    // busy cores. The bound is for a hang, not for speed.
    const Ended result = finish(intro, 150s);
    ASSERT_TRUE(result.finished) << "still running 150 s after SIGTERM";
    std::cout << "ended " << secondsSince(askedAt) << " s after SIGTERM\n";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(run.releases(), Teardown);
}

// --- Resources that are not regular files -----------------------------------------------------

// Each resource, the releases that run when it fails, and its usual report when missing.
struct Resource {
    const char* file;
    std::size_t releaseCount;
    const char* missingMessage;
};

const Resource Resources[] = {
    {"rosa.png", 6, "Couldn't open resources/rosa.png"},
    {"font3.png", 7, "Couldn't open resources/font3.png"},
    {"plover2.png", 8, "Couldn't open resources/plover2.png"},
    {"quietharbour.xm", 9, "Couldn't open 'resources/quietharbour.xm'"},
};

void PrintTo(const Resource& resource, std::ostream* stream) {
    *stream << resource.file;
}

struct Kind {
    const char* name;
    // Puts something in place of the (removed) file.
    std::function<void(const fs::path& file)> make;
    // After "resources/<file> "; null: the file's usual report.
    const char* what;
};

const Kind Kinds[] = {
    {"NamedPipe", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
     "is a named pipe, not a regular file"},
    {"Directory", [](const fs::path& file) { fs::create_directory(file); },
     "is a directory, not a regular file"},
    {"LinkToDirectory",
     [](const fs::path& file) { fs::create_directory_symlink(file.parent_path(), file); },
     "is a directory, not a regular file"},
    // A link to nothing is a missing file.
    {"DanglingLink", [](const fs::path& file) { fs::create_symlink("no-such-file", file); },
     nullptr},
    {"Missing", [](const fs::path&) {}, nullptr},
};

struct ResourceCase {
    Resource resource;
    Kind kind;
};

void PrintTo(const ResourceCase& test, std::ostream* stream) {
    *stream << test.resource.file << " " << test.kind.name;
}

std::vector<ResourceCase> resourceCases() {
    std::vector<ResourceCase> cases;
    for (const Resource& resource : Resources) {
        for (const Kind& kind : Kinds) {
            cases.push_back({resource, kind});
        }
    }
    return cases;
}

std::string caseName(const testing::TestParamInfo<ResourceCase>& info) {
    std::string file = info.param.resource.file;
    file.resize(file.find('.'));
    return file + "_" + info.param.kind.name;
}

void expectReport(const IntroRun& run, const Child& intro, const Resource& resource,
                  const std::string& message) {
    expectFatalEnd(run, intro, 20s,
                   "panic: " + message + "\nwhile loading resources/" + resource.file,
                   resource.releaseCount);
}

class NotARegularFile : public testing::TestWithParam<ResourceCase> {};

// Found as: a named pipe for rosa.png blocked for ever; a directory for quietharbour.xm crashed;
// a directory for a picture got "Unsupported image format", naming no file.
TEST_P(NotARegularFile, ReportsTheFileByName) {
    const auto& [resource, kind] = GetParam();
    IntroRun run;
    const fs::path file = run.folder.path() / "resources" / resource.file;
    fs::remove(file);
    kind.make(file);
    const Child intro = startIntro(run.folder.path(), run.environment);
    expectReport(run, intro, resource,
                 kind.what ? std::string("resources/") + resource.file + " " + kind.what
                           : std::string(resource.missingMessage));
}

INSTANTIATE_TEST_SUITE_P(Resources, NotARegularFile, testing::ValuesIn(resourceCases()), caseName);

class UnreadableFile : public testing::TestWithParam<Resource> {};

// A regular file without read permission keeps the library's own report.
TEST_P(UnreadableFile, KeepsTheUsualReport) {
    const Resource& resource = GetParam();
    IntroRun run;
    // Root reads a file whatever its mode; a root runner (CI, the clean room) starts the intro as
    // nobody, the scratch folder handed over to it.
    std::optional<UserAccount> user;
    if (geteuid() == 0) {
        user = userAccount("nobody");
        handOver(run.folder.path(), *user);
    }
    fs::permissions(run.folder.path() / "resources" / resource.file, fs::perms::none);
    const Child intro = startIntro(run.folder.path(), run.environment, user);
    expectReport(run, intro, resource, resource.missingMessage);
}

INSTANTIATE_TEST_SUITE_P(Resources, UnreadableFile, testing::ValuesIn(Resources),
                         [](const testing::TestParamInfo<Resource>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

}  // namespace
