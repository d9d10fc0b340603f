// The real intro against a fault at each set-up call in turn: its report (both lines), its exit
// status, and exactly the releases that ran, in order. Real faults where the system offers one
// (driver, audio device, damaged or missing resources, the shared table of damaged resources that
// every edition is tested with), otherwise a fault injected at the library boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "damaged_resources.hpp"
#include "fatal_report.hpp"
#include "intro_process.hpp"

namespace {

namespace fs = std::filesystem;

// Left by every release, so a report that read SDL's error text late would show it.
constexpr const char* ReleaseErrorText = "a release failed as well";

struct FailureCase {
    std::string name;
    // Damages the copied resources in the working folder, if the case needs that.
    std::function<void(const fs::path& folder)> damage;
    // "@" stands for the working folder, in the values and in the message.
    Environment environment;
    int exitStatus;
    std::string message;  // after "panic: "; unused for a normal end
    std::string doing;    // after "while ", on the report's second line
    // How many releases run: the last ones of Teardown.
    std::size_t releaseCount;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const FailureCase& failure, std::ostream* stream) {
    *stream << failure.name;
}

void noDamage(const fs::path& /*resources*/) {}

Environment fault(const char* call, const char* errorText) {
    return {{"BOUNDARY_FAULT", call}, {"BOUNDARY_FAULT_ERROR", errorText}};
}

Environment faultWithResult(const char* call, const char* result, const char* errorText) {
    Environment changes = fault(call, errorText);
    changes["BOUNDARY_FAULT_RESULT"] = result;
    return changes;
}

void removeResources(const fs::path& folder) {
    fs::remove_all(folder / "resources");
}

const Environment UnknownVideoDriver = {{"SDL_VIDEODRIVER", "nosuchdriver"}};
const Environment UnwritableDiskAudio = {{"SDL_AUDIODRIVER", "disk"},
                                         {"SDL_DISKAUDIOFILE", "@/no-such-folder/music.raw"}};
const Environment QuitAtOnce = {{"BOUNDARY_QUIT_AT_ONCE", "1"}};

// clang-format off
const FailureCase FailureCases[] = {
    // Real faults.
    {"SdlInitUnknownVideoDriver", noDamage, UnknownVideoDriver, 2,
     "nosuchdriver not available", "starting SDL", 0},
    {"MixOpenAudioUnwritableDiskFile", noDamage, UnwritableDiskAudio, 2,
     "Couldn't open @/no-such-folder/music.raw", "opening the audio device", 2},
    {"NoResourcesFolder", removeResources, {}, 2, "Couldn't open resources/rosa.png",
     "loading resources/rosa.png", 6},
    // Injected faults. IMG_Init's report is the returned set itself, PNG alone being 2.
    {"ImgInitWithoutPng", noDamage, faultWithResult("IMG_Init", "0", "no png"), 2, "0",
     "starting SDL_image", 1},
    {"ImgInitWithJpgBesidesPng", noDamage, faultWithResult("IMG_Init", "3", "jpg too"), 2, "3",
     "starting SDL_image", 1},
    {"MixInitWithoutTrackerDecoder", noDamage,
     faultWithResult("Mix_Init", "0", "MOD support not available"), 2,
     "MOD support not available", "starting SDL_mixer's module decoder", 3},
    // An MP3 decoder alone does not play the module.
    {"MixInitWithMp3DecoderOnly", noDamage, faultWithResult("Mix_Init", "8", "only mp3 here"), 2,
     "only mp3 here", "starting SDL_mixer's module decoder", 3},
    {"CreateWindowRefused", noDamage, fault("SDL_CreateWindow", "no window today"), 2,
     "no window today", "opening the window", 4},
    // An empty error text is reported as it is.
    {"CreateWindowRefusedWithoutErrorText", noDamage, fault("SDL_CreateWindow", ""), 2, "",
     "opening the window", 4},
    {"CreateRendererRefused", noDamage, fault("SDL_CreateRenderer", "no renderer fits"), 2,
     "no renderer fits", "making the renderer", 5},
    {"PlayMusicRefused", noDamage, fault("Mix_PlayMusic", "the music will not start"), 2,
     "the music will not start", "starting the music", 10},
    // A normal run that a quit event ends in its first pass.
    {"NormalEndAtOnce", noDamage, QuitAtOnce, 0, "", "", 10},
};
// clang-format on

std::string withFolder(std::string text, const fs::path& folder) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, folder.string());
        at += folder.string().size();
    }
    return text;
}

class FailureTable : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, ReportsAndReleasesExactly) {
    const FailureCase& failure = GetParam();
    const TemporaryFolder folder;
    copyResources(folder.path());
    failure.damage(folder.path());

    Environment environment = {
        {"SDL_AUDIODRIVER", "dummy"},
        {"LD_PRELOAD", BOUNDARY_LIBRARY},
        {"BOUNDARY_RELEASE_LOG", (folder.path() / "releases.txt").string()},
        {"BOUNDARY_RELEASE_ERROR", ReleaseErrorText},
    };
    for (const auto& [name, value] : failure.environment) {
        environment[name] = value ? std::optional(withFolder(*value, folder.path())) : value;
    }

    const Child intro = startIntro(folder.path(), environment);
    const Ended result = finish(intro, std::chrono::seconds(30));

    ASSERT_TRUE(result.finished) << "still running after 30 s; stderr:\n"
                                 << result.standardError.substr(0, 2000);
    EXPECT_EQ(result.status, failure.exitStatus) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    if (failure.exitStatus == 0) {
        EXPECT_EQ(result.standardError, "");
    } else {
        const std::string report =
            "panic: " + withFolder(failure.message, folder.path()) + "\nwhile " + failure.doing;
        EXPECT_EQ(fatalReportIn(result.standardError), report);
        EXPECT_TRUE(result.standardError.ends_with(report + "\n"))
            << "standard error goes on after the report:\n"
            << result.standardError;
    }
    const std::vector<std::string> expectedReleases = lastReleases(failure.releaseCount);
    EXPECT_EQ(releasesLogged(folder.path() / "releases.txt"), expectedReleases);
}

INSTANTIATE_TEST_SUITE_P(SetUp, FailureTable, testing::ValuesIn(FailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return info.param.name;
                         });

// The releases that have run when loading the given resource fails: everything up to the renderer,
// and the textures loaded before it.
std::size_t releasesBeforeLoading(const std::string& file) {
    const std::vector<std::string> order = {"rosa.png", "font3.png", "plover2.png",
                                            "quietharbour.xm"};
    const auto at = std::find(order.begin(), order.end(), file);
    return 6 + static_cast<std::size_t>(at - order.begin());
}

std::vector<FailureCase> sharedDamagedResources() {
    std::vector<FailureCase> cases;
    for (const DamagedResource& damaged : damagedResources()) {
        const std::string prefix = "panic: ";
        const std::string doingPrefix = "while ";
        cases.push_back({
            .name = damaged.name,
            .damage = [damaged](const fs::path& folder) { damaged.apply(folder / "resources"); },
            .environment = {},
            .exitStatus = 2,
            .message = damaged.firstLine.substr(prefix.size()),
            .doing = damaged.secondLine.substr(doingPrefix.size()),
            .releaseCount = releasesBeforeLoading(damaged.file),
        });
    }
    return cases;
}

// The damaged resources every edition is tested with, each case named as in the shared table.
INSTANTIATE_TEST_SUITE_P(DamagedResources, FailureTable,
                         testing::ValuesIn(sharedDamagedResources()),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return info.param.name;
                         });

}  // namespace
