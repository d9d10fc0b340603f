// The renderer's questions that render nothing: --help and --version answer on standard output
// with status 0 before anything is set up, and an unknown option is an error naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "expect_answer.hpp"
#include "temporary_folder.hpp"

namespace {

struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string outputStart;  // what standard output starts with
    std::string errorHolds;   // what standard error holds; empty: nothing at all
};

class VideoOptions : public testing::TestWithParam<OptionCase> {};

// Run in an empty folder and without a display: a run that went on to set up would find no
// resources/ and fail, and would leave a file (the video or its hidden temporary one) behind.
TEST_P(VideoOptions, AnswerAtOnceWithoutSettingUpAndAnUnknownOneIsNamed) {
    const OptionCase& c = GetParam();
    const TemporaryFolder folder;
    const TemporaryFolder logs;
    std::vector<std::string> command{VIDEO_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const Ended ended =
        finish(start(command, folder.path(), logs.path(), {{"DISPLAY", std::nullopt}}), 20);

    EXPECT_EQ(ended.status, c.status) << ended.standardError;
    expectAnswer(ended.standardOutput, ended.standardError, c.outputStart, c.errorHolds);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()))
        << "nothing may be written for a question; look at where main answers the options";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoOptions,
    testing::Values(
        OptionCase{"Help", {"--help"}, 0, "usage: marsh-waltz-video ", ""},
        OptionCase{"HelpShort", {"-h"}, 0, "usage: marsh-waltz-video ", ""},
        OptionCase{"HelpAfterOthers", {"--lossless", "--help"}, 0, "usage: marsh-waltz-video ", ""},
        OptionCase{"Version", {"--version"}, 0, "marsh-waltz-video " PROJECT_VERSION "\n", ""},
        OptionCase{"Unknown", {"--fullscreen"}, 2, "", "--fullscreen"},
        OptionCase{"ValueMissing", {"--output"}, 2, "", "--output"}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

}  // namespace
