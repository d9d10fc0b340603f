// Each generator, run again into a scratch folder, writes exactly the committed bytes; and the
// four files together stay within the 64 KiB an intro of this kind allows itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "child_process.hpp"
#include "temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// The README's commands, for a generator changed on purpose. Otherwise regenerating would hide
// the fault: a hand-edited file, or output that has come to depend on something outside the code.
constexpr const char* HowToRegenerate =
    "If the generator was changed on purpose, make the resources again from the repository root "
    "and commit them:\n"
    "    bash scripts/install-deps.sh --test\n"
    "    cmake -S . -B build-tools -DMARSH_WALTZ_TOOLS=ON -DMARSH_WALTZ_TESTS=OFF\n"
    "    cmake --build build-tools --target generate-resources\n"
    "If not, restore the file with git if it was edited; if it was not, find what the generator's "
    "output now depends on (a library's version, say) before regenerating.";

void PrintTo(const Generated& resource, std::ostream* out) {
    *out << resource.file;
}

class Regeneration : public testing::TestWithParam<Generated> {};

TEST_P(Regeneration, GivesTheCommittedBytes) {
    const TemporaryFolder scratch;
    const fs::path output = scratch.path() / GetParam().file;
    const Ended generated = run({GetParam().generator, output.string()}, scratch.path(), {}, 30s);
    ASSERT_EQ(generated.status, 0) << GetParam().generator << " failed:\n"
                                   << generated.standardError;

    const std::string made = readWhole(output);
    const std::string committed = readWhole(fs::path(RESOURCES_DIR) / GetParam().file);
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == committed)
        << "resources/" << GetParam().file << " (" << committed.size()
        << " bytes) differs from its generator's output (" << made.size() << " bytes).\n"
        << HowToRegenerate;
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
        std::printf("%-16s %6llu bytes\n", resource.file, static_cast<unsigned long long>(size));
        total += size;
    }
    std::printf("%-16s %6llu bytes of 65536\n", "total", static_cast<unsigned long long>(total));
    EXPECT_LE(total, 65536u);
}

}  // namespace
