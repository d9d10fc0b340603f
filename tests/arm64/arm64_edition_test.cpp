// The cross-built arm64 intro, run through qemu on a private Xvfb: the screen suite every edition
// shares (tests/common/running_intro.hpp), and a missing resource ending it with the fatal report
// and status 2.
//
// Under emulation the intro makes one or two passes a second instead of sixty, so the suite asks
// only for what a few dozen passes show: the greeting first reaches the screen after about 200
// passes (two minutes and more here), so the text band is checked to be still empty rather than
// waited for; the desktop's end-to-end tests check the letters natively.
#include <chrono>
#include <filesystem>

#include "fatal_report.hpp"
#include "running_intro.hpp"

namespace {

using namespace std::chrono_literals;

// qemu translates SDL, SDL_image and SDL_mixer before the first pass: tens of seconds on a busy
// machine.
constexpr auto StartBound = 120s;

// binfmt_misc hands the arm64 program (INTRO_BINARY) to qemu.
const IntroEdition Arm64{
    .name = "UnderQemu",
    .start = startWithResources,
    .startBound = StartBound,
    .endBound = 60s,
    .greetingWithinStart = false,
    .pressKey = pressKeyAnywhere,
    .spell = samePath,
    .diskDriverNotice = linuxDiskDriverNotice,
    .sceneAdvice =
        "is qemu-aarch64 enabled in binfmt_misc (update-binfmts --display qemu-aarch64)?",
    .silenceAdvice = "does Debian's arm64 SDL2_mixer (scripts/arm64-deps.sh) play the module?",
};

INSTANTIATE_TEST_SUITE_P(Arm64, RunningIntro, testing::Values(Arm64), editionName);

TEST(Arm64Intro, AMissingResourceEndsItWithTheFatalReportAndStatusTwo) {
    const TemporaryFolder folder;
    copyResources(folder.path());
    std::filesystem::remove(folder.path() / "resources" / "rosa.png");
    const Child failing = startIntro(folder.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    const Ended result = finish(failing, StartBound);
    ASSERT_TRUE(result.finished) << "still running " << StartBound.count()
                                 << " s after start without its background";
    EXPECT_EQ(result.status, 2) << result.standardError;
    EXPECT_EQ(fatalReportIn(result.standardError),
              "panic: Couldn't open resources/rosa.png\nwhile loading resources/rosa.png")
        << "the whole report:\n"
        << result.standardError;
}

}  // namespace
