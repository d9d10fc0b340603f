// The screensaver's command lines: the hack's options as the daemons and a user give them, and
// Windows' arguments in every spelling Windows and its tools use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saver_options.hpp"

namespace {

// Runs tables of command lines through readHackOptions and readScrArguments and compares what
// comes back with the outcome each row expects. A row is one named test case, and the two
// parameterised tests share no state. The hack's window variable is handed over as a plain
// argument, null standing for no variable, so a row needs no change to the environment. Both tests
// check first whether an error was reported, and go on to the other fields only for rows that
// expect none.
struct HackCase {
    const char* name;
    // Views, not copies: the rows build them from string literals, which last for the whole run. A
    // row made from a temporary std::string would leave them dangling by the time the test runs.
    std::vector<std::string_view> arguments;
    const char* screensaverWindow;
    HackPlace place;
    std::uint64_t window;
    bool music;
    // Whether some error text is expected; its wording is not compared. In a row with true here,
    // the place, window and music values are fillers that nothing checks.
    bool error;
};

class HackOptionsRead : public testing::TestWithParam<HackCase> {};

TEST_P(HackOptionsRead, AsTheDaemonsAndAUserGiveThem) {
    const HackCase& c = GetParam();
    const HackOptions options = readHackOptions(c.arguments, c.screensaverWindow);
    // Not fatal, so a row that should parse but reports an error prints that text and still has
    // its fields compared below.
    EXPECT_EQ(!options.error.empty(), c.error) << options.error;
    if (c.error) {
        return;
    }
    EXPECT_EQ(options.place, c.place);
    EXPECT_EQ(options.window, c.window);
    EXPECT_EQ(options.music, c.music);
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits. The number rows cover both bases: "0X1f" must give 31 despite its capital X, and "12ab"
// must be refused whole, not read as 12.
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
    std::vector<std::string_view> arguments;
    ScrMode mode;
    // The number given with the option, or 0 without one: "/c:4242" expects 4242, "/C" expects 0.
    std::uint64_t window;
    bool error;
};

class ScrArgumentsRead : public testing::TestWithParam<ScrCase> {};

TEST_P(ScrArgumentsRead, InEverySpellingWindowsUses) {
    const ScrCase& c = GetParam();
    const ScrRequest request = readScrArguments(c.arguments);
    EXPECT_EQ(!request.error.empty(), c.error) << request.error;
    if (c.error) {
        return;
    }
    EXPECT_EQ(request.mode, c.mode);
    EXPECT_EQ(request.window, c.window);
}

// A preview's number may follow as its own argument, after a colon or joined to the letter, and
// all three must give 65794. Leaving it out is an error for "/p" but not for "/C".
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

}  // namespace
