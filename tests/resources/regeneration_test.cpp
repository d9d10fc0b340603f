// Each generator, run again into a scratch folder, writes exactly the committed bytes; and the
// four files together stay within the 64 KiB an intro of this kind allows itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Generated {
    const char* generator;
    const char* file;
};

const Generated Resources[] = {
    {MAKE_BACKGROUND, "rosa.png"},
    {MAKE_FONT, "font3.png"},
    {MAKE_SPRITE, "plover2.png"},
    {MAKE_WALTZ, "quietharbour.xm"},
};

std::vector<char> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintTo(const Generated& resource, std::ostream* out) {
    *out << resource.file;
}

class Regeneration : public testing::TestWithParam<Generated> {};

TEST_P(Regeneration, GivesTheCommittedBytes) {
    const fs::path scratch =
        fs::temp_directory_path() / ("marsh-waltz-regen-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const fs::path output = scratch / GetParam().file;
    const std::string command =
        std::string("'") + GetParam().generator + "' '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::vector<char> made = bytesOf(output);
    const std::vector<char> committed = bytesOf(fs::path(RESOURCES_DIR) / GetParam().file);
    fs::remove_all(scratch);
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(made.size(), committed.size());
    EXPECT_TRUE(made == committed) << GetParam().file << " differs from its generator's output";
}

INSTANTIATE_TEST_SUITE_P(Resources, Regeneration, testing::ValuesIn(Resources),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(ResourceSize, AllFourFitIn64KiB) {
    std::uintmax_t total = 0;
    for (const Generated& resource : Resources) {
        const std::uintmax_t size = fs::file_size(fs::path(RESOURCES_DIR) / resource.file);
        std::printf("%-16s %6ju bytes\n", resource.file, size);
        total += size;
    }
    std::printf("%-16s %6ju bytes of 65536\n", "total", total);
    EXPECT_LE(total, 65536u);
}

}  // namespace
