// The tests' one way to run another program (tests/common/child_process.hpp): what the program is
// given, and that one still running at its bound is killed with a report of where it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>

#include "child_process.hpp"
#include "temporary_folder.hpp"

namespace {

using namespace std::chrono_literals;

std::string shell(const std::string& script, const Environment& changes = {}) {
    const TemporaryFolder folder;
    const Ended ended = run({"sh", "-c", script}, folder.path(), changes, std::chrono::seconds(10));
    EXPECT_TRUE(ended.finished) << ended.standardError;
    EXPECT_EQ(ended.status, 0) << ended.standardError;
    return ended.standardOutput;
}

TEST(ChildProcess, RunsInItsFolderWithTheEnvironmentChangedAsAsked) {
    setenv("MARSH_WALTZ_CHILD_TEST_GONE", "still here", 1);
    const TemporaryFolder folder;
    const Ended ended =
        run({"sh", "-c", "pwd; echo \"$ADDED|${MARSH_WALTZ_CHILD_TEST_GONE-unset}\""},
            folder.path(), {{"ADDED", "given"}, {"MARSH_WALTZ_CHILD_TEST_GONE", std::nullopt}},
            std::chrono::seconds(10));
    unsetenv("MARSH_WALTZ_CHILD_TEST_GONE");
    EXPECT_EQ(ended.standardOutput, folder.path().string() + "\ngiven|unset\n");
}

TEST(ChildProcess, GetsEmptyInputNoOtherDescriptorOfTheTestsAndDefaultSignals) {
    const int kept = dup(2);
    ASSERT_GE(kept, 3);
    // A shell's background job has SIGINT ignored; the program must not inherit that.
    const auto before = std::signal(SIGINT, SIG_IGN);
    const std::string seen =
        shell("cat; ls /proc/self/fd | tr '\\n' ' '; grep SigIgn /proc/self/status | tr -d '\\t'");
    std::signal(SIGINT, before);
    close(kept);
    // sh's ls has 0, 1, 2 and its own listing open, nothing of the test's.
    EXPECT_EQ(seen.substr(0, seen.find("SigIgn")), "0 1 2 3 ") << seen;
    // SIGINT is bit 2 of the mask.
    const std::string mask = seen.substr(seen.find(':') + 1);
    EXPECT_EQ(std::stoull(mask, nullptr, 16) & 0x2, 0u) << "SIGINT stays ignored: " << seen;
}

TEST(ChildProcess, GivesItsExitStatusOrTheSignalThatEndedIt) {
    const TemporaryFolder folder;
    EXPECT_EQ(run({"sh", "-c", "exit 3"}, folder.path(), {}, std::chrono::seconds(10)).status, 3);
    EXPECT_EQ(
        run({"sh", "-c", "kill -TERM $$"}, folder.path(), {}, std::chrono::seconds(10)).status,
        128 + SIGTERM);
}

TEST(ChildProcess, StillRunningAtItsBoundIsKilledAndSaysWhereEachThreadWas) {
    const TemporaryFolder folder;
    const auto started = std::chrono::steady_clock::now();
    const Ended ended = run({"sleep", "60"}, folder.path(), {}, 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(ended.finished);
    EXPECT_EQ(ended.status, 128 + SIGKILL);
    // Its name, what ran before it in this test, then one line a thread: its process, its name,
    // its nice and its state (S, sleeping; on a busy machine it may still be R, being loaded).
    EXPECT_NE(ended.standardError.find("[sleep 60 killed after 0.3 s; before it in this test:"),
              std::string::npos)
        << ended.standardError;
    EXPECT_TRUE(std::regex_search(ended.standardError, std::regex(" sleep -?[0-9]+ [A-Z] ")))
        << ended.standardError;
}

TEST(ChildProcess, ThatCannotBeStartedSaysWhich) {
    const TemporaryFolder folder;
    try {
        run({"/nonexistent/program"}, folder.path());
        ADD_FAILURE() << "a program that is not there was started";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "cannot start /nonexistent/program: No such file or directory");
    }
}

}  // namespace
