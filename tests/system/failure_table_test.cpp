// The real intro against a fault at each set-up call in turn: its report, its exit status, and
// exactly the releases that ran, in order. Real faults where the system offers one (driver, audio
// device, damaged or missing resources), otherwise a fault injected at the library boundary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "intro_process.hpp"

namespace {

namespace fs = std::filesystem;

// Left by every release, so a report that read SDL's error text late would show it.
constexpr const char* ReleaseErrorText = "a release failed as well";

struct FailureCase {
    const char* name;
    // Damages the copied resources in the working folder, if the case needs that.
    std::function<void(const fs::path& folder)> damage;
    // "@" stands for the working folder, in the values and in the message.
    EnvironmentChanges environment;
    int exitStatus;
    const char* message;  // after "panic: "; unused for a normal end
    // How many releases run: the last ones of Teardown.
    std::size_t releaseCount;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const FailureCase& failure, std::ostream* stream) {
    *stream << failure.name;
}

void noDamage(const fs::path&) {}

void truncateToHalf(const fs::path& path) {
    const std::string contents = readFile(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(contents.data(), static_cast<std::streamsize>(contents.size() / 2));
}

EnvironmentChanges fault(const char* call, const char* errorText) {
    return {{"BOUNDARY_FAULT", call}, {"BOUNDARY_FAULT_ERROR", errorText}};
}

EnvironmentChanges faultWithResult(const char* call, const char* result, const char* errorText) {
    EnvironmentChanges changes = fault(call, errorText);
    changes["BOUNDARY_FAULT_RESULT"] = result;
    return changes;
}

void removeResources(const fs::path& folder) {
    fs::remove_all(folder / "resources");
}

void emptyGlyphAtlas(const fs::path& folder) {
    std::ofstream(folder / "resources/font3.png", std::ios::trunc);
}

void truncateSpriteSheet(const fs::path& folder) {
    truncateToHalf(folder / "resources/plover2.png");
}

void removeMusic(const fs::path& folder) {
    fs::remove(folder / "resources/quietharbour.xm");
}

const EnvironmentChanges UnknownVideoDriver = {{"SDL_VIDEODRIVER", "nosuchdriver"}};
const EnvironmentChanges UnwritableDiskAudio = {
    {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "@/no-such-folder/music.raw"}};
const EnvironmentChanges QuitAtOnce = {{"BOUNDARY_QUIT_AT_ONCE", "1"}};

// clang-format off
const FailureCase FailureCases[] = {
    // Real faults.
    {"SdlInitUnknownVideoDriver", noDamage, UnknownVideoDriver, 2,
     "nosuchdriver not available", 0},
    {"MixOpenAudioUnwritableDiskFile", noDamage, UnwritableDiskAudio, 2,
     "Couldn't open @/no-such-folder/music.raw", 2},
    {"NoResourcesFolder", removeResources, {}, 2, "Couldn't open resources/rosa.png", 6},
    {"EmptyGlyphAtlas", emptyGlyphAtlas, {}, 2, "Unsupported image format", 7},
    {"TruncatedSpriteSheet", truncateSpriteSheet, {}, 2, "Error reading the PNG file.", 8},
    {"NoMusicModule", removeMusic, {}, 2, "Couldn't open 'resources/quietharbour.xm'", 9},
    // Injected faults. IMG_Init's report is the returned set itself, PNG alone being 2.
    {"ImgInitWithoutPng", noDamage, faultWithResult("IMG_Init", "0", "no png"), 2, "0", 1},
    {"ImgInitWithJpgBesidesPng", noDamage, faultWithResult("IMG_Init", "3", "jpg too"), 2, "3", 1},
    {"MixInitWithoutTrackerDecoder", noDamage,
     faultWithResult("Mix_Init", "0", "MOD support not available"), 2,
     "MOD support not available", 3},
    // An MP3 decoder alone does not play the module.
    {"MixInitWithMp3DecoderOnly", noDamage, faultWithResult("Mix_Init", "8", "only mp3 here"), 2,
     "only mp3 here", 3},
    {"CreateWindowRefused", noDamage, fault("SDL_CreateWindow", "no window today"), 2,
     "no window today", 4},
    // An empty error text is reported as it is.
    {"CreateWindowRefusedWithoutErrorText", noDamage, fault("SDL_CreateWindow", ""), 2, "", 4},
    {"CreateRendererRefused", noDamage, fault("SDL_CreateRenderer", "no renderer fits"), 2,
     "no renderer fits", 5},
    {"PlayMusicRefused", noDamage, fault("Mix_PlayMusic", "the music will not start"), 2,
     "the music will not start", 10},
    // A normal run that a quit event ends in its first pass.
    {"NormalEndAtOnce", noDamage, QuitAtOnce, 0, "", 10},
};
// clang-format on

std::string withFolder(std::string text, const fs::path& folder) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, folder.string());
        at += folder.string().size();
    }
    return text;
}

// libpng reports a damaged file on standard error itself, before the intro gets to its report.
std::string withoutLibpngLines(const std::string& text) {
    std::string rest = text;
    while (rest.starts_with("libpng ")) {
        const std::size_t end = rest.find('\n');
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return rest;
}

class FailureTable : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, ReportsAndReleasesExactly) {
    const FailureCase& failure = GetParam();
    const TemporaryFolder folder;
    copyResources(folder.path());
    failure.damage(folder.path());

    EnvironmentChanges environment = {
        {"SDL_AUDIODRIVER", "dummy"},
        {"LD_PRELOAD", BOUNDARY_LIBRARY},
        {"BOUNDARY_RELEASE_LOG", (folder.path() / "releases.txt").string()},
        {"BOUNDARY_RELEASE_ERROR", ReleaseErrorText},
    };
    for (const auto& [name, value] : failure.environment) {
        environment[name] = value ? std::optional(withFolder(*value, folder.path())) : value;
    }

    IntroProcess intro(folder.path(), environment);
    const IntroResult result = intro.wait(std::chrono::seconds(30));

    ASSERT_TRUE(result.finished) << "still running after 30 s; stderr:\n"
                                 << result.standardError.substr(0, 2000);
    EXPECT_EQ(result.exitStatus, failure.exitStatus) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    if (failure.exitStatus == 0) {
        EXPECT_EQ(result.standardError, "");
    } else {
        EXPECT_EQ(firstLine(withoutLibpngLines(result.standardError)),
                  "panic: " + withFolder(failure.message, folder.path()));
    }
    const std::vector<std::string> expectedReleases = lastReleases(failure.releaseCount);
    EXPECT_EQ(lines(readFile(folder.path() / "releases.txt")), expectedReleases);
}

INSTANTIATE_TEST_SUITE_P(SetUp, FailureTable, testing::ValuesIn(FailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
