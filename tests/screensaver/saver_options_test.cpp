// The screensaver's command lines: the hack's options as the daemons and a user give them, and
// Windows' arguments in every spelling Windows and its tools use.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "expect_answer.hpp"
#include "intro_process.hpp"
#include "saver_options.hpp"
#include "temporary_folder.hpp"

namespace {

// Checks both command-line parsers from tables, then puts questions to the built hack itself. The
// parser tests call readHackOptions and readScrArguments directly and compare the returned fields
// with the row, stopping after the error check where the row expects an error. HackQuestions
// instead starts HACK_BINARY as a child process without a display and judges it by its exit
// status, its two output streams and whether a sound file appeared. Each row's name becomes part
// of its test's name, so within a table names must be unique and made of letters and digits.
struct HackCase {
    const char* name;
    std::vector<std::string_view> arguments;
    const char* screensaverWindow;
    HackPlace place;
    std::uint64_t window;
    bool music;
    bool error;
};

class HackOptionsRead : public testing::TestWithParam<HackCase> {};

TEST_P(HackOptionsRead, AsTheDaemonsAndAUserGiveThem) {
    const HackCase& c = GetParam();
    const HackOptions options = readHackOptions(c.arguments, c.screensaverWindow);
    // An empty error means the arguments were accepted. The parser's message is printed when this
    // goes the other way than the row expects.
    EXPECT_EQ(!options.error.empty(), c.error) << options.error;
    // A rejected command line is judged by its error alone, so place, window and music in such
    // rows are fillers that nothing compares.
    if (c.error) {
        return;
    }
    EXPECT_EQ(options.place, c.place);
    EXPECT_EQ(options.window, c.window);
    EXPECT_EQ(options.music, c.music);
}

// Together the rows fix an order of precedence: --window-id and --window beat the variable, and
// the variable beats --root. So --root with "0x2A00007" must give that window, not the root.
// Window numbers may be decimal or hex with either case of x, "0X1f" being 31. They must be
// numbers to the end, so "12ab" is an error rather than 12, and zero is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, HackOptionsRead,
    testing::Values(
        HackCase{"NothingIsAWindowOfItsOwn", {}, nullptr, HackPlace::OwnWindow, 0, false, false},
        HackCase{"DaemonsVariableInHexWinsOverRoot",
                 {"--root"},
                 "0x2A00007",
                 HackPlace::GivenWindow,
                 0x2A00007,
                 false,
                 false},
        HackCase{
            "RootAloneWithOneDash", {"-root", "-music"}, nullptr, HackPlace::Root, 0, true, false},
        HackCase{"WindowIdDecimalWinsOverTheVariable",
                 {"--window-id", "1234", "--music"},
                 "0x99",
                 HackPlace::GivenWindow,
                 1234,
                 true,
                 false},
        HackCase{"WindowIdHex",
                 {"--window-id", "0X1f"},
                 nullptr,
                 HackPlace::GivenWindow,
                 0x1f,
                 false,
                 false},
        HackCase{"ExplicitWindowWinsOverTheVariable",
                 {"--window"},
                 "0x99",
                 HackPlace::OwnWindow,
                 0,
                 false,
                 false},
        HackCase{"WindowIdMissing", {"--window-id"}, nullptr, HackPlace::OwnWindow, 0, false, true},
        HackCase{"WindowIdNotANumber",
                 {"--window-id", "12ab"},
                 nullptr,
                 HackPlace::OwnWindow,
                 0,
                 false,
                 true},
        HackCase{
            "WindowIdZero", {"--window-id", "0"}, nullptr, HackPlace::OwnWindow, 0, false, true},
        HackCase{"VariableNotANumber", {}, "window", HackPlace::OwnWindow, 0, false, true},
        HackCase{"UnknownOption", {"--fullscreen"}, nullptr, HackPlace::OwnWindow, 0, false, true}),
    [](const testing::TestParamInfo<HackCase>& info) { return std::string(info.param.name); });

struct ScrCase {
    const char* name;
    // The views point at string literals, which live as long as the program, so the copies gtest
    // keeps of each row stay valid.
    std::vector<std::string_view> arguments;
    ScrMode mode;
    // The number given with the option, whichever mode it belongs to: the preview's window, or a
    // parent for the settings. 0 where none is given.
    std::uint64_t window;
    bool error;
};

class ScrArgumentsRead : public testing::TestWithParam<ScrCase> {};

TEST_P(ScrArgumentsRead, InEverySpellingWindowsUses) {
    const ScrCase& c = GetParam();
    const ScrRequest request = readScrArguments(c.arguments);
    EXPECT_EQ(!request.error.empty(), c.error) << request.error;
    // Mode and window mean nothing once there is an error, so those columns are not compared.
    if (c.error) {
        return;
    }
    EXPECT_EQ(request.mode, c.mode);
    EXPECT_EQ(request.window, c.window);
}

// A slash or a dash, either case of the letter, and the number as the next argument, after a colon
// or joined on: "/p" "65794", "/P:65794" and "-p65794" must all read as a preview in window 65794.
// No arguments at all mean the settings, but a preview without its handle is an error, and so is a
// letter without slash or dash.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrArgumentsRead,
    testing::Values(ScrCase{"NoArgumentIsTheSettings", {}, ScrMode::Settings, 0, false},
                    ScrCase{"ShowLower", {"/s"}, ScrMode::Show, 0, false},
                    ScrCase{"ShowUpperWithDash", {"-S"}, ScrMode::Show, 0, false},
                    ScrCase{"PreviewSpace", {"/p", "65794"}, ScrMode::Preview, 65794, false},
                    ScrCase{"PreviewColon", {"/P:65794"}, ScrMode::Preview, 65794, false},
                    ScrCase{"PreviewJoined", {"-p65794"}, ScrMode::Preview, 65794, false},
                    ScrCase{"PreviewWithoutHandle", {"/p"}, ScrMode::Settings, 0, true},
                    ScrCase{"SettingsColonParent", {"/c:4242"}, ScrMode::Settings, 4242, false},
                    ScrCase{"SettingsUpperAlone", {"/C"}, ScrMode::Settings, 0, false},
                    ScrCase{"PasswordIsTheSettings", {"/a", "77"}, ScrMode::Settings, 77, false},
                    ScrCase{"NotAnOption", {"s"}, ScrMode::Settings, 0, true}),
    [](const testing::TestParamInfo<ScrCase>& info) { return std::string(info.param.name); });

// The hack's questions, asked of the program itself: --help and --version answer on standard
// output with status 0 before anything is set up, and an unknown option is the intro's report,
// naming it, with status 2.
struct QuestionCase {
    const char* name;
    std::vector<std::string> arguments;
    // 0 for an answered question, 2 for the report on an unknown option.
    int status;
    std::string outputStart;  // what standard output starts with; empty: nothing at all
    std::string errorHolds;   // what standard error holds; empty: nothing at all
};

class HackQuestions : public testing::TestWithParam<QuestionCase> {};

// Without a display, and with a sound device that would leave a file: an answer that went on to
// set up would fail on the display, or write the sound file when asked for the music.
TEST_P(HackQuestions, AnswerWithoutAWindowOrASoundDevice) {
    const QuestionCase& c = GetParam();
    // A new folder for each row, so a sound.raw found at the end can only come from this run.
    const TemporaryFolder folder;
    const std::string sound = folder.file("sound.raw");
    std::vector<std::string> command{HACK_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    // XSCREENSAVER_WINDOW is cleared along with the displays, so that a value inherited from the
    // shell running the tests cannot choose a window. The disk driver makes any opened sound
    // device visible as a file.
    const Child hack = startIntro(folder.path(),
                                  {{"DISPLAY", std::nullopt},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"XSCREENSAVER_WINDOW", std::nullopt},
                                   {"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", sound}},
                                  std::nullopt, command);
    const Ended ended = finish(hack, std::chrono::seconds(20));

    // The status and output of a child that had to be killed say nothing about its answer, so the
    // test stops here.
    ASSERT_TRUE(ended.finished) << "the hack did not answer within 20 s and was killed";
    EXPECT_EQ(ended.status, c.status) << ended.standardError;
    expectAnswer(ended.standardOutput, ended.standardError, c.outputStart, c.errorHolds);
    // This check bites in the rows that pass --music; without that option the hack opens no sound
    // device even when it runs in full.
    EXPECT_FALSE(std::filesystem::exists(sound))
        << "a sound device was opened; look at where main answers the options";
}

// --music comes before the question in two rows, so an option already read must not keep the hack
// from answering. The Version row expects the whole line with its newline, and PROJECT_VERSION is
// joined to it by the compiler, so it follows the version of the build. The Unknown row leaves the
// output column empty: the report belongs on standard error alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, HackQuestions,
    testing::Values(
        QuestionCase{"Help", {"--help"}, 0, "usage: marsh-waltz ", ""},
        QuestionCase{"HelpOneDashWithMusic", {"--music", "-help"}, 0, "usage: marsh-waltz ", ""},
        QuestionCase{"HelpShort", {"-h"}, 0, "usage: marsh-waltz ", ""},
        QuestionCase{"Version",
                     {"--version"},
                     0,
                     "marsh-waltz (the Marsh Waltz screensaver hack) " PROJECT_VERSION "\n",
                     ""},
        QuestionCase{"VersionWithMusic", {"--music", "--version"}, 0, "marsh-waltz (", ""},
        QuestionCase{"Unknown", {"--fullscreen"}, 2, "", "panic: unknown option --fullscreen"}),
    [](const testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

}  // namespace
