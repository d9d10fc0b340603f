// The mixer's format is spelt once for C++ (src/mix_format.hpp); the shell scripts that read a
// recording spell it again, as a shell cannot include a header, and must say the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "mix_format.hpp"

namespace {

struct Spelling {
    const char* script;   // from the repository root
    const char* pattern;  // its groups: the rate, then bytes a frame or the channel count
    int second;           // what the second group must be
    const char* name;
};

void PrintTo(const Spelling& spelling, std::ostream* stream) {
    *stream << spelling.script;
}

constexpr int FrameBytes = MixChannels * static_cast<int>(sizeof(MixSample));

const Spelling Spellings[] = {
    {"tests/reliability/long_run.sh", R"(mixRate=(\d+) mixFrameBytes=(\d+))", FrameBytes,
     "LongRun"},
    // s16le is ffmpeg's name for signed 16-bit little-endian samples.
    {"bench/video.sh", R"(-f s16le -sample_rate (\d+) -channels (\d+))", MixChannels, "VideoBench"},
};

class ScriptsMixFormat : public testing::TestWithParam<Spelling> {};

TEST_P(ScriptsMixFormat, AgreesWithTheMixersOwn) {
    static_assert(MixSampleFormat == AUDIO_S16LSB && sizeof(MixSample) == 2,
                  "the scripts read signed 16-bit little-endian samples: change them too");
    const Spelling& spelling = GetParam();
    std::ifstream file(std::filesystem::path(SOURCE_ROOT) / spelling.script);
    ASSERT_TRUE(file) << "cannot read " << spelling.script;
    std::ostringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(script, match, std::regex(spelling.pattern)))
        << spelling.script << " no longer spells the mixer's format as " << spelling.pattern
        << ": keep it in that form, so that this test can check it";
    EXPECT_EQ(std::stoi(match[1]), MixRate)
        << spelling.script << " reads the recording at another rate than src/mix_format.hpp";
    EXPECT_EQ(std::stoi(match[2]), spelling.second)
        << spelling.script << " reads the recording in another layout than src/mix_format.hpp";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptsMixFormat, testing::ValuesIn(Spellings),
                         [](const testing::TestParamInfo<Spelling>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
